// tools/install-deps against stand-ins for the package tools: what it says
// and what it runs, as root, through sudo, and with neither.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "harness.h"

namespace tavo::test {
namespace {

class InstallDeps : public InTempDir {
  protected:
    void SetUp() override {
        InTempDir::SetUp();
        ASSERT_EQ(mkdir("bin", 0755), 0);
        // Only these on PATH: the shell and grep, and stand-ins that record
        // what they were asked.
        for (const char* tool : {"bash", "grep", "env"}) {
            const std::string real = std::string("/usr/bin/") + tool;
            ASSERT_EQ(symlink(access(real.c_str(), X_OK) == 0 ? real.c_str() : (std::string("/bin/") + tool).c_str(),
                              (std::string("bin/") + tool).c_str()),
                      0);
        }
        Tool("dpkg-query", "case \"$*\" in *cmake*) echo 'install ok installed';; esac\n");
        Tool("apt-get", "echo \"apt-get $*\" >> \"$LOG\"\n");
    }

    void Tool(const std::string& name, const std::string& body) {
        WriteFile("bin/" + name, "#!/usr/bin/env bash\n" + body);
        ASSERT_EQ(chmod(("bin/" + name).c_str(), 0755), 0);
    }

    void Run(int uid, int& status, std::string& said, std::string& ran) {
        Tool("id", "echo " + std::to_string(uid) + "\n");
        const std::string cmd =
            "PATH=" + dir_ + "/bin LOG=" + dir_ + "/log.txt " + TAVO_SOURCE_DIR + "/tools/install-deps > out.txt 2>&1";
        status = std::system(cmd.c_str());
        said = ReadFile("out.txt");
        ran = FileThere("log.txt") ? ReadFile("log.txt") : "";
    }
};

const char* const kMissing = "g++ make libncurses-dev cups-client";

TEST_F(InstallDeps, WithoutRootOrSudoPrintsTheCommandToRun) {
    int status = 0;
    std::string said;
    std::string ran;
    Run(1000, status, said, ran);
    EXPECT_NE(status, 0);
    EXPECT_EQ(ran, "");
    EXPECT_NE(said.find("\napt-get update && apt-get install -y " + std::string(kMissing) + "\n"), std::string::npos)
        << said;
    EXPECT_EQ(said.find("command not found"), std::string::npos) << said;
}

TEST_F(InstallDeps, OneLineForEachPackage) {
    Tool("sudo", "echo sudo >> \"$LOG\"; exec \"$@\"\n");
    const struct {
        const char* name;
        int uid;
        const char* firstRun;
    } cases[] = {{"root", 0, "apt-get update -qq\n"}, {"through sudo", 1000, "sudo\napt-get update -qq\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unlink("log.txt");
        int status = 0;
        std::string said;
        std::string ran;
        Run(c.uid, status, said, ran);
        EXPECT_EQ(status, 0) << said;
        EXPECT_EQ(ran.rfind(c.firstRun, 0), 0u) << ran;
        int n = 0;
        for (const char* p : {"g++", "make", "libncurses-dev", "cups-client"}) {
            ++n;
            const std::string line = "installing " + std::string(p) + " (" + std::to_string(n) + " of 4)\n";
            EXPECT_NE(said.find(line), std::string::npos) << said;
            EXPECT_NE(ran.find("apt-get install -y -qq " + std::string(p) + "\n"), std::string::npos) << ran;
        }
        EXPECT_EQ(ran.find("cmake"), std::string::npos) << "an installed package asked for again";
    }
}

}  // namespace
}  // namespace tavo::test
