// The standard controls, children of a framework window. Each keeps its
// state in the window manager (window.h, WindowState); the user-data word
// stays the application's. Controls notify their parent with
// Command(controlId, notification), sent from the owner thread, so the
// parent sees the new state.
//
//   "static"   text on the face colour, left-aligned, one line, no wrap.
//   "button"   a push button; a click, Space or Enter sends kButtonClicked.
//              A line feed in its text breaks the label into lines.
//   "checkbox" a box with its text; a click or Space toggles it and sends
//              kButtonClicked.
//   "slider"   a horizontal track with a thumb over an integer range; a
//              drag, a click or the arrow keys move it and send kSliderChanged.
//   "edit"     a single-line edit field (sunken edge, horizontal scrolling):
//              caret, selection with the mouse and Shift+arrows, Backspace,
//              Delete, Home, End, Left, Right, Ctrl+A, and Ctrl+C / Ctrl+X /
//              Ctrl+V through the text clipboard. Its text is the window text
//              (setWindowText / windowText), at most kEditMaxBytes of UTF-8.
//              It sends kEditGotFocus, kEditLostFocus and kEditChanged;
//              Up, Down, Page Up and Page Down go to its parent.
//   "listbox"  rows of text columns under a header, one selected row: a
//              click, Up / Down / PageUp / PageDown / Home / End and typed
//              first letters select (kListSelectionChanged); the wheel and
//              the scroll bar scroll; a double click or Enter outside a
//              dialog sends kListActivated. Texts may hold any bytes: they
//              show with replacement characters for what is not printable.
//   "simple_list" a list of one-line texts with one chosen row: a click,
//              the arrows, Page Up / Down, Home, End and typed first
//              letters choose; the wheel
//              scrolls. It sends kListChanged when the person chooses a row.
//              Its window text is the chosen row's text (empty: none).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/window.h"

namespace plat {

inline constexpr const char* kStaticClass = "static";
inline constexpr const char* kButtonClass = "button";
inline constexpr const char* kCheckboxClass = "checkbox";
inline constexpr const char* kSliderClass = "slider";
inline constexpr const char* kEditClass = "edit";
inline constexpr const char* kListBoxClass = "listbox";
inline constexpr const char* kSimpleListClass = "simple_list";

enum : int {
    kButtonClicked = 0,
    kSliderChanged = 1,
    kListChanged = 2,
    kEditGotFocus = 0x100,
    kEditLostFocus = 0x200,
    kEditChanged = 0x300,
    kListSelectionChanged = 0x400,
    kListActivated = 0x500,
};

constexpr size_t kEditMaxBytes = 255;

// Owner thread only, like the controls' own handling.
bool checkboxChecked(Window w);
void setCheckboxChecked(Window w, bool checked);

void setSliderRange(Window w, long minimum, long maximum);
void setSliderPosition(Window w, long position);  // clamped to the range
long sliderPosition(Window w);

// Selection of an edit field in characters, from `anchor` to the caret
// (either may be the larger). -1 as the caret means the end of the text.
void editSetSelection(Window w, int anchor, int caret);
std::pair<int, int> editSelection(Window w);  // (anchor, caret)
void editSelectAll(Window w);

// The rows of a simple list (UTF-8; any length, drawn clipped to the list);
// the chosen row is cleared. The chosen row, or -1; choosing from code
// scrolls it into view and sends nothing.
void listSetItems(Window w, std::vector<std::string> items);
int listSelection(Window w);
void listSetSelection(Window w, int row);
int listTop(Window w);  // the first row shown

// A push button drawn as the default one (a dark outer frame), as a dialog
// marks the button that was pressed last.
void setButtonDefault(Window w, bool isDefault);

// List boxes. Setting rows clears the selection and scrolls to the top;
// setting the selection scrolls it into view and sends no notification.
struct ListColumn {
    std::string title;
    int width = 100;
    bool alignRight = false;
};
void listBoxSetColumns(Window w, std::vector<ListColumn> columns);
void listBoxSetRows(Window w, const std::vector<std::vector<std::string>>& rows);
int listBoxCount(Window w);
int listBoxSelection(Window w);  // -1: none
void listBoxSetSelection(Window w, int row);
int listBoxTopRow(Window w);

// A visible control of class `className` inside `parent` at `r` (the
// parent's client coordinates), sending `id`; `style` adds to
// kVisible | kChild (kTabStop for most controls).
Window createControl(Window parent, const char* className, const std::string& text, int id,
                     const Rect& r, unsigned style = kTabStop);

}  // namespace plat
