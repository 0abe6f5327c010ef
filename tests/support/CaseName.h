#pragma once
// Names each case of a parameterised test after the `name` of its row in the table of cases,
// so a failure says which row failed.
#include <string>

struct CaseName {
    template <class TestInfo> std::string operator()(const TestInfo& testInfo) const {
        return std::string(testInfo.param.name);
    }
};
