#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace hl72test
{
// Sets (or, given nothing, unsets) an environment variable for one test and puts the old value back.
class EnvVar
{
public:
    EnvVar(const char* varName, const std::optional<std::string>& value) : name(varName)
    {
        if (const auto* old = std::getenv(varName))
            previous = old;
        if (value)
            ::setenv(varName, value->c_str(), 1);
        else
            ::unsetenv(varName);
    }

    ~EnvVar()
    {
        if (previous)
            ::setenv(name.c_str(), previous->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    std::string name;
    std::optional<std::string> previous;
};
} // namespace hl72test
