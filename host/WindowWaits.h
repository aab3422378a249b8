#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vesk::host
{

// How long the message thread may still wait on the audio devices (a close or an opening that runs
// elsewhere, a call of the JACK library still inside a device) before the window must answer a key
// or Panic. Each wait stops in time on its own, but the waits of one message and of the messages
// queued behind it (a device choice carried out as a scan answers, then the device that opened
// meanwhile taken in) run one after the other before the window has a turn, and would add up past
// it. So they share one span. The span renews once the window has had its turn: a message posted
// as the span began has run. Where the loop does not run (the quit), it renews one span after it
// ran out.
class WindowWaits
{
public:
    using Clock = std::chrono::steady_clock;
    // Posts a message to run after those queued now.
    using Post = std::function<void(std::function<void()>)>;

    WindowWaits(std::chrono::milliseconds spanToShare, Post postMessage)
        : span(spanToShare)
        , post(std::move(postMessage))
    {
    }

    std::chrono::milliseconds left(Clock::time_point now = Clock::now())
    {
        if (!state->ends.has_value() || state->answered || now >= *state->ends + span)
        {
            state->ends = now + span;
            state->answered = false;
            post(
                [weak = std::weak_ptr<State>(state), ends = *state->ends]
                {
                    if (const auto shared = weak.lock(); shared != nullptr && shared->ends == ends)
                        shared->answered = true;
                });
        }
        return std::max(std::chrono::milliseconds(0),
                        std::chrono::duration_cast<std::chrono::milliseconds>(*state->ends - now));
    }

private:
    struct State
    {
        std::optional<Clock::time_point> ends;
        bool answered = false; // the window has had its turn since the span began
    };

    std::chrono::milliseconds span;
    Post post;
    // Shared with the message posted, which may run after this is gone.
    std::shared_ptr<State> state = std::make_shared<State>();
};

} // namespace vesk::host
