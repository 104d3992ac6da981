/*
 * Checks that the sources under a root include only what their folder's rule allows.
 * ReadLayerRules builds one rule per folder from the first "May include:" comment line in that
 * folder's CMakeLists.txt. Each rule is made of an OS flag, Qt module names and other folders.
 * CheckLayers then walks every .cpp and .h file and applies the rule of the file's folder, or of
 * the nearest folder above it. It reports quoted includes from folders outside the rule,
 * operating-system headers where OS is not allowed, and Qt headers from modules the rule does not
 * list. Both walks skip exempt and dot-named top folders, and the findings come back sorted by
 * file and include.
 */
#include "LayerRules.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The root itself gives "." here, which becomes the empty string, so the root's rule is stored
// under "" and ruleFor's upward climb ends on it.
std::string relativeTo(const fs::path& path, const fs::path& root)
{
    const std::string text = path.lexically_relative(root).generic_string();
    return text == "." ? std::string() : text;
}

// Only the first path component decides: "x/y/z" is exempt when "x" is in LayerExemptFolders or
// begins with a dot, so the whole tree below such a folder is left out.
bool isExempt(const std::string& rel)
{
    const std::string first = rel.substr(0, rel.find('/'));
    return LayerExemptFolders.count(first) > 0 || (!first.empty() && first[0] == '.');
}

// The rule that governs a folder: its own, or the nearest one above it.
const TLayerRule* ruleFor(const std::map<std::string, TLayerRule>& rules, std::string folder)
{
    // Climbs one folder at a time until a rule is found: "a/b/c" tries "a/b/c", then "a/b", then
    // "a", then "" (the root). The result is null only when not even the root has a rule.
    for (;;) {
        const auto it = rules.find(folder);
        if (it != rules.end())
            return &it->second;
        if (folder.empty())
            return nullptr;
        const auto slash = folder.rfind('/');
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    }
}

// A header written with its module, such as "QtCore/QString", gives that first part directly. A
// bare name such as "QString" is looked for in each module folder under the Qt include root, and
// the first folder holding it wins. The result is empty when nothing matches or the root cannot be
// listed, because the error_code stops the iterator from throwing.
std::string qtModuleOf(const std::string& header, const fs::path& qtIncludeRoot)
{
    const auto slash = header.find('/');
    if (slash != std::string::npos && header.rfind("Qt", 0) == 0)
        return header.substr(0, slash);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(qtIncludeRoot, error)) {
        if (entry.is_directory() && fs::exists(entry.path() / header))
            return entry.path().filename().string();
    }
    return {};
}

}  // namespace

// A header counts as an operating-system header when it is one of these exact names or starts with
// one of the folder prefixes, so "sys/stat.h" and "netinet/in.h" both match.
bool IsOperatingSystemHeader(const std::string& header)
{
    static const std::set<std::string> names = {
        "unistd.h", "fcntl.h",  "pwd.h",    "grp.h",     "pty.h",     "termios.h", "termio.h",
        "dirent.h", "poll.h",   "signal.h", "time.h",    "pthread.h", "sched.h",   "dlfcn.h",
        "spawn.h",  "utmp.h",   "utime.h",  "libgen.h",  "syslog.h",  "errno.h",   "glob.h",
        "windows.h", "Windows.h", "io.h",   "direct.h",  "process.h", "winsock2.h", "shlobj.h",
        "lockdev.h", "util.h",  "libutil.h"};
    static const std::vector<std::string> prefixes = {"sys/", "linux/", "asm/", "net/", "netinet/",
                                                      "arpa/", "bits/", "mach/"};
    if (names.count(header))
        return true;
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const std::string& prefix) { return header.rfind(prefix, 0) == 0; });
}

std::map<std::string, TLayerRule> ReadLayerRules(const fs::path& root)
{
    std::map<std::string, TLayerRule> rules;
    // The capture stops at the first '(', so a remark in brackets after the list of words is not
    // read as a folder.
    static const std::regex ruleLine(R"(^#\s*May include:\s*([^(]*))");
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = relativeTo(it->path(), root);
        // Exempt folders are not entered at all, so any CMakeLists.txt below them is never read.
        if (it->is_directory() && isExempt(rel)) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->path().filename() != "CMakeLists.txt")
            continue;
        std::ifstream in(it->path());
        std::string line;
        while (std::getline(in, line)) {
            std::smatch match;
            if (!std::regex_search(line, match, ruleLine))
                continue;
            TLayerRule rule;
            rule.Folder = relativeTo(it->path().parent_path(), root);
            std::istringstream words(match[1].str());
            std::string word;
            // The words are split on whitespace. "OS" sets the flag, any word beginning with "Qt"
            // is taken as a module, and every other word is a folder path relative to the root.
            while (words >> word) {
                if (word == "OS")
                    rule.OperatingSystem = true;
                else if (word.rfind("Qt", 0) == 0)
                    rule.QtModules.insert(word);
                else
                    rule.Folders.insert(word);
            }
            rules[rule.Folder] = rule;
            // Only the first matching line of each CMakeLists.txt forms the folder's rule, and any
            // later "May include:" line is ignored.
            break;
        }
    }
    return rules;
}

std::vector<TLayerViolation> CheckLayers(const fs::path& root, const fs::path& qtIncludeRoot)
{
    const auto rules = ReadLayerRules(root);
    std::vector<TLayerViolation> found;
    static const std::regex includeLine(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");

    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = relativeTo(it->path(), root);
        if (it->is_directory()) {
            if (isExempt(rel))
                it.disable_recursion_pending();
            continue;
        }
        const std::string extension = it->path().extension().string();
        if (extension != ".cpp" && extension != ".h")
            continue;
        const std::string folder = relativeTo(it->path().parent_path(), root);
        const TLayerRule* rule = ruleFor(rules, folder);
        if (rule == nullptr) {
            // A file with no governing rule is reported with an empty include and is not checked
            // further.
            found.push_back({rel, "", "no \"May include:\" rule in this folder or above it"});
            continue;
        }
        std::ifstream in(it->path());
        std::string line;
        while (std::getline(in, line)) {
            std::smatch match;
            if (!std::regex_search(line, match, includeLine))
                continue;
            // match[1] is the opening delimiter. Quoted includes are checked against folders, and
            // angle-bracket includes against the OS and Qt rules.
            const bool quoted = match[1] == "\"";
            const std::string header = match[2];
            if (quoted) {
                // Generated .moc files are included by quoted name and belong to no layer, so they
                // are skipped.
                if (header.size() > 4 && header.compare(header.size() - 4, 4, ".moc") == 0)
                    continue;
                // A name without a folder is a neighbour in the same folder.
                if (header.find('/') == std::string::npos)
                    continue;
                const std::string target = fs::path(header).parent_path().generic_string();
                const TLayerRule* targetRule = ruleFor(rules, target);
                // The target's layer is the folder of the rule governing it, or the bare path when
                // nothing governs it. For example, with rules in "ui" and "model", a file under
                // "ui/main" including "model/data/X.h" has target "model/data", layer "model", and
                // is allowed only if the ui rule lists "model" or "model/data".
                const std::string layer = targetRule ? targetRule->Folder : target;
                if (layer == rule->Folder || rule->Folders.count(layer) || rule->Folders.count(target))
                    continue;
                found.push_back({rel, header,
                                 "folder \"" + (rule->Folder.empty() ? std::string(".") : rule->Folder) +
                                     "\" may not include from \"" + layer + "\""});
                continue;
            }
            // Operating-system headers are tested before the Qt test, so an OS header is never
            // also checked as a Qt module.
            if (IsOperatingSystemHeader(header)) {
                if (!rule->OperatingSystem)
                    found.push_back({rel, header, "an operating-system header outside platform/"});
                continue;
            }
            // Any angle-bracket header starting with 'Q' is treated as a Qt candidate. When no
            // module folder holds it, the module is empty and nothing is reported.
            if (header.size() > 1 && header[0] == 'Q') {
                const std::string module = qtModuleOf(header, qtIncludeRoot);
                if (!module.empty() && !rule->QtModules.count(module))
                    found.push_back({rel, header, "Qt module " + module + " is not allowed here"});
            }
        }
    }
    // Sorting by file and include makes the list independent of directory iteration order.
    // std::sort is not stable, so findings with the same file and include keep no set order.
    std::sort(found.begin(), found.end(),
              [](const TLayerViolation& a, const TLayerViolation& b) {
                  return std::tie(a.File, a.Include) < std::tie(b.File, b.Include);
              });
    return found;
}
