// What the tests of the vector paths share: a fixture per path and its test names.
#pragma once

#include "crmath/crmath.h"
#include "tests/crmath/math_test_support.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vector_math {

// Prints a path by its name in test reports.
inline void PrintTo(Path p, std::ostream* out)
{
    *out << path_name(p);
}

}  // namespace vector_math

namespace test {

// A test run once per path, skipped on a path this processor or build lacks.
class OnPath : public testing::TestWithParam<vector_math::Path> {
protected:
    void SetUp() override
    {
        if (!vector_math::supported(GetParam()))
            GTEST_SKIP() << "this processor or build lacks the " << vector_math::path_name(GetParam())
                         << " path";
    }
};

// Names each instance of an OnPath test after its path.
inline std::string path_label(const testing::TestParamInfo<vector_math::Path>& info)
{
    return vector_math::path_name(info.param);
}

}  // namespace test
