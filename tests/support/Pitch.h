// The pitch of a recorded tone: the median time between its rising zero crossings, each placed
// between its two samples. A dropped block or a click moves a crossing or two, never the median.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vesk::test
{

inline double pitchOf(const std::vector<float>& samples, double sampleRate)
{
    std::vector<double> periods;
    double previous = -1.0;
    for (size_t i = 1; i < samples.size(); ++i)
    {
        const float a = samples[i - 1];
        const float b = samples[i];
        if (a < 0.0f && b >= 0.0f)
        {
            const double at = static_cast<double>(i - 1) + static_cast<double>(-a / (b - a));
            if (previous >= 0.0)
                periods.push_back(at - previous);
            previous = at;
        }
    }
    if (periods.size() < 3)
        return 0.0;
    auto middle = periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2);
    std::nth_element(periods.begin(), middle, periods.end());
    return *middle > 0.0 ? sampleRate / *middle : 0.0;
}

} // namespace vesk::test
