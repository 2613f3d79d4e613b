// The image file dialogs: our own open and save dialogs, modal on the
// calling thread, with no owner window. Each remembers its folder and its
// filter (load and save apart) from one choice to the next; cancelling
// changes nothing.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

constexpr int kFileDialogPathMax = 260;  // the caller's buffer, the final NUL included

// 0: the chosen path is in `path` (at least kFileDialogPathMax bytes);
// 1: cancelled, `path` untouched. A save's path is the file to be written
// (SavedPath in image_save.h), the one its overwrite question was about.
int OpenImageFileDialog(char* path);
int SaveImageFileDialog(char* path);
// The filter the last choice ended with (1-based); the save filter decides
// the format a file is written in.
int LoadFilterIndex();
int SaveFilterIndex();
// Back to the start values: the start folder, load filter 9, save filter 2.
void ResetImageFileDialogs();

// What the dialogs are made of, as plain functions.
namespace filedlg {

// The dialog's controls, for tests that look at them.
enum : int {
    kUpId = 10,
    kHomeId = 11,
    kFilterId = 12,
    kListId = 13,
    kNameId = 14,
    kFolderLineId = 15,
    kReasonId = 16,
};
constexpr const char* kDialogClass = "orv_filedlg";

struct Filter {
    const char* text;
    const char* pattern;
    const char* initialName;  // the load dialog's file name for this filter
};
const std::vector<Filter>& loadFilters();  // index 1..9 is [0..8]
const std::vector<Filter>& saveFilters();  // the first six

// Names as people read them: letters without case, digit runs by value
// ("img2" before "img10"); equal-looking names fall back to their bytes.
bool naturalLess(std::string_view a, std::string_view b);
// A name against patterns separated by ';' (blanks around each ignored),
// without case; "*.*" matches every name.
bool matchesPatterns(std::string_view name, std::string_view patterns);

struct Entry {
    std::string name;  // the bytes on the disk
    bool folder = false;
    uint64_t size = 0;
    time_t modified = 0;
};
// One folder's visible entries (no hidden names): its sub-folders (each
// symbolic link followed once, never further) and its files that match,
// folders first, each group in natural order. 0, or the errno of opening it.
// `hidden`, when given, counts the regular files (links followed) that the
// patterns leave out; hidden names are no part of it.
int listFolder(const std::string& folder, std::string_view patterns, std::vector<Entry>& out,
               size_t* hidden = nullptr);
// The line under a load dialog's list when its filter leaves out `hidden`
// regular files; "" for none.
std::string hiddenFilesLine(size_t hidden);
// The question before a save replaces a file: about `path` itself, or
// about `target` when `path` is a link that leads there (the file that
// would change).
std::string replaceQuestion(const std::string& path, const std::string& target);

// "/a/b/c" -> "/a/b/c/"; "x/../y" -> "y": "." and ".." removed by name.
std::string normalPath(const std::string& path);

}  // namespace filedlg
