// Small helpers shared by the record file tests.
#pragma once

#include <exception>
#include <string>

namespace harvo::test
{

// The text of the exception fn throws, or "<nothing thrown>".
template <typename Fn>
std::string thrownText(Fn&& fn)
{
    try
    {
        fn();
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return "<nothing thrown>";
}

} // namespace harvo::test
