#include <gtest/gtest.h>

#include "tests/e2e_support.h"

TEST(E2eDialogue, IntegratesFromFile)
{
    e2e::Run r = e2e::run_file_to_file("2\n0\n1\ne\n");
    EXPECT_TRUE(r.exit.exited);
    EXPECT_EQ(r.exit.status, 0);
    EXPECT_EQ(r.out, std::string(e2e::menu_bytes) + "Input k=x1=x2=  Integral=3.141593\r\nInput k=");
}
