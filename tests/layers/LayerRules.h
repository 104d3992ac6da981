#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

// Who may include whom: each source folder's CMakeLists.txt says it on a
// line "# May include: <folders> <Qt modules> [OS] (comment)". A folder
// without such a line takes the rule of the nearest folder above it that
// has one; a file may always include from its own rule's folder.
struct TLayerRule {
    std::string Folder;               // relative to the tree, "" for the top
    std::set<std::string> Folders;    // project folders, as written
    std::set<std::string> QtModules;  // "QtCore", "QtWidgets", ...
    bool OperatingSystem = false;
};

struct TLayerViolation {
    std::string File;  // relative to the tree
    std::string Include;
    std::string Why;
};

// Folders that hold test and benchmark code, which are not held to the rules.
inline const std::set<std::string> LayerExemptFolders = {"tests", "bench", "build", "docs"};

std::map<std::string, TLayerRule> ReadLayerRules(const std::filesystem::path& root);

// qtIncludeRoot holds QtCore/, QtGui/, ... so that <QWidget> can be placed
// in its module.
std::vector<TLayerViolation> CheckLayers(const std::filesystem::path& root,
                                         const std::filesystem::path& qtIncludeRoot);

bool IsOperatingSystemHeader(const std::string& header);
