#pragma once
// A number a test takes from the environment, to run longer on request (more rounds, larger
// files) than it does by default.

#include <cstdlib>

inline int EnvironmentNumber(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}
