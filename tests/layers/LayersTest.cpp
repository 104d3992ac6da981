/*
 * Checks the include-layer rules two ways: against the real source tree at ECM_SOURCE_ROOT, and
 * against a small tree the fixture writes into a temporary folder. The fixture gives four folders
 * their "May include:" lines and fills them with files that keep those rules, plus a tests folder
 * whose includes are exempt. Each fixture test runs CheckLayers on that tree, adding one bad file
 * at a time. Violations are rendered by describe, so a failing expectation prints every offending
 * include.
 */
#include "LayerRules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// One line per violation, "file: #include X (why)"; an empty list gives an empty string, so a
// passing expectation prints nothing.
std::string describe(const std::vector<TLayerViolation>& violations)
{
    std::ostringstream out;
    for (const auto& v : violations)
        out << v.File << ": #include " << v.Include << " (" << v.Why << ")\n";
    return out.str();
}

class LayerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random seed and the test name go into the folder name, so different tests and runs
        // do not share a tree.
        m_Root = fs::temp_directory_path() /
                 ("ecm-layers-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears leftovers first; this also resets the tree when a test calls SetUp again between
        // its cases.
        fs::remove_all(m_Root);
        write("platform/CMakeLists.txt", "# May include: QtCore OS (system calls live here)\n");
        write("model/CMakeLists.txt", "# May include: platform QtCore\n");
        write("plot/CMakeLists.txt", "# May include: platform model QtCore QtGui\n");
        write("ui/CMakeLists.txt", "# May include: platform model plot QtCore QtGui QtWidgets\n");
        // The OS header is allowed by platform's OS flag, the own-folder include by the own-rule
        // exemption, and QFile by QtCore.
        write("platform/Sync.cpp", "#include <unistd.h>\n#include \"platform/Sync.h\"\n#include <QFile>\n");
        write("model/Core.cpp", "#include \"model/Core.h\"\n#include \"platform/Sync.h\"\n#include <vector>\n");
        // ui/main has no CMakeLists.txt, so it takes ui's rule; that makes ui/widgets its own
        // rule's folder. A bare "Window.moc" include is expected to pass.
        write("ui/main/Window.cpp",
              "#include \"ui/widgets/List.h\"\n#include \"plot/Paint.h\"\n#include <QWidget>\n"
              "#include \"Window.moc\"\n");
        // These includes would break model's rule, but the tests folder is exempt.
        write("tests/model/CoreTest.cpp", "#include <unistd.h>\n#include \"ui/main/Window.h\"\n");
    }
    void TearDown() override { fs::remove_all(m_Root); }

    void write(const std::string& rel, const std::string& text)
    {
        fs::create_directories((m_Root / rel).parent_path());
        std::ofstream(m_Root / rel) << text;
    }

    std::vector<TLayerViolation> check() { return CheckLayers(m_Root, ECM_QT_INCLUDE_ROOT); }

    fs::path m_Root;
};

}  // namespace

// The real tree must show no violation at all.
TEST(LayersOfTheTree, EveryFileKeepsToItsFoldersRule)
{
    const auto violations = CheckLayers(ECM_SOURCE_ROOT, ECM_QT_INCLUDE_ROOT);
    EXPECT_TRUE(violations.empty()) << describe(violations);
}

TEST(LayersOfTheTree, EverySourceFolderSaysWhatItMayInclude)
{
    // Each listed folder must carry a rule of its own, not an inherited one.
    const auto rules = ReadLayerRules(ECM_SOURCE_ROOT);
    for (const char* folder : {"platform", "model", "log", "settings", "store", "link", "plot", "sim",
                               "session", "ui", "ui/plot", "app", "cli", "tools/simulator"})
        EXPECT_TRUE(rules.count(folder)) << folder;
    EXPECT_TRUE(rules.at("platform").OperatingSystem);
    for (const auto& [folder, rule] : rules) {
        if (folder != "platform") {
            EXPECT_FALSE(rule.OperatingSystem) << folder;
        }
    }
    // at() throws for a folder with no rule, which the loop above has already reported.
    for (const char* folder : {"platform", "model", "store", "link", "plot", "sim", "session", "cli",
                               "tools/simulator"})
        EXPECT_FALSE(rules.at(folder).QtModules.count("QtWidgets")) << folder;
}

TEST_F(LayerFixture, ATreeThatKeepsItsRulesPasses)
{
    const auto violations = check();
    EXPECT_TRUE(violations.empty()) << describe(violations);
}

// Each case adds one bad file to a fresh tree and expects exactly that file's violation; the
// unruled case has an empty Include, and the fcntl case shows that spaces after '#' still count.
TEST_F(LayerFixture, EachKindOfViolationNamesTheFileAndTheInclude)
{
    struct Case {
        const char* file;
        const char* text;
        const char* include;
        const char* why;
    };
    const Case cases[] = {
        {"model/Bad.cpp", "#include \"ui/main/Window.h\"\n", "ui/main/Window.h",
         "folder \"model\" may not include from \"ui\""},
        {"plot/Bad.cpp", "#include <QWidget>\n", "QWidget", "Qt module QtWidgets is not allowed here"},
        {"plot/Bad2.cpp", "#include <QtWidgets/QPushButton>\n", "QtWidgets/QPushButton",
         "Qt module QtWidgets is not allowed here"},
        {"model/Sys.cpp", "#include <sys/stat.h>\n", "sys/stat.h", "an operating-system header outside platform/"},
        {"ui/widgets/Sys.cpp", "#  include <fcntl.h>\n", "fcntl.h", "an operating-system header outside platform/"},
        {"unruled/Free.cpp", "#include <vector>\n", "", "no \"May include:\" rule in this folder or above it"},
    };
    for (const Case& c : cases) {
        // SetUp is called by hand here; its remove_all drops the previous case's bad file.
        SetUp();
        write(c.file, c.text);
        const auto violations = check();
        // ASSERT stops the case before violations[0] is read when the count is wrong.
        ASSERT_EQ(violations.size(), 1u) << c.file << "\n" << describe(violations);
        EXPECT_EQ(violations[0].File, c.file);
        EXPECT_EQ(violations[0].Include, c.include);
        EXPECT_EQ(violations[0].Why, c.why);
    }
}

TEST(LayerHeaders, OperatingSystemHeadersAreTold)
{
    // The C-library forms such as signal.h count as operating-system headers; their C++ forms such
    // as csignal do not.
    for (const char* header : {"unistd.h", "sys/file.h", "pwd.h", "grp.h", "pty.h", "windows.h", "signal.h"})
        EXPECT_TRUE(IsOperatingSystemHeader(header)) << header;
    for (const char* header : {"ctime", "csignal", "cstdio", "vector", "QFile", "chrono"})
        EXPECT_FALSE(IsOperatingSystemHeader(header)) << header;
}
