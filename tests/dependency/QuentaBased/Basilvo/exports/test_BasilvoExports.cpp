#include "../../../../RunProgram.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

// libBasilvo.so is shared by both programs and the plug-in: its dynamic symbol
// table must hold the three service functions and nothing of the foundation
// compiled into it.
TEST(BasilvoExports, ExactlyTheThreeServiceFunctions)
{
    MediaTest::Program nm;
    nm.path = "nm";
    nm.args = {"-D", "--defined-only", FABLECUT_BIN_DIR "/libBasilvo.so"};
    const MediaTest::ProgramExit ran = MediaTest::RunProgram(nm);
    ASSERT_TRUE(ran.Clean()) << "nm " << ran.How() << "\n" << ran.err;
    const std::string& output = ran.out;

    std::set<std::string> functions;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        if (name.empty())
            continue;
        // Version nodes from the linker script are absolute symbols, not code.
        if (type == "A")
            continue;
        functions.insert(name);
    }
    EXPECT_EQ(functions, (std::set<std::string>{"GetQuentaException", "GetQuentaLogger", "ReleaseQuentaException"}))
        << output;
}
