#pragma once

#include <array>
#include <cstddef>

namespace veltrane {

// The controls of the main window, by their names in the window. The names are
// the ones users and the log texts know the controls by, so they are kept.
enum class Control {
  画板1,
  透明标签4,
  编辑框1,
  透明标签5,
  编辑框2,
  标签1,
  透明标签2,
  编辑框3,
  透明标签3,
  透明标签1,
  编辑框4,
  选择框1,
  选择框2,
  选择框3,
  组合框1,
  按钮1,
  透明标签6,
  编辑框5,
  透明标签7,
};

inline constexpr std::size_t kControlCount = 19;

// The controls by what they hold, for code that means the value rather than
// the control of that name.
inline constexpr Control kLogCanvas = Control::画板1;
inline constexpr Control kJdListBox = Control::编辑框1;
inline constexpr Control kTmallListBox = Control::编辑框2;
inline constexpr Control kLogFeedbackLabel = Control::标签1;
inline constexpr Control kPauseBox = Control::编辑框3;
inline constexpr Control kThreadsBox = Control::编辑框4;
inline constexpr Control kOpenBrowserBox = Control::选择框1;
inline constexpr Control kPlaySoundBox = Control::选择框2;
inline constexpr Control kSendPushBox = Control::选择框3;
inline constexpr Control kRegionBox = Control::组合框1;
inline constexpr Control kStartStopButton = Control::按钮1;
inline constexpr Control kPushKeyBox = Control::编辑框5;
inline constexpr Control kPushHintLabel = Control::透明标签7;

enum class ControlKind {
  kCanvas,
  kTransparentLabel,
  kLabel,
  kMultiLineEdit,
  kEdit,
  kCheckBox,
  kComboBox,
  kButton,
};

// Where a control sits in the window's client area, and what it shows when the
// program starts. Texts are UTF-8 here; the window model holds them as system
// text.
struct ControlLayout {
  Control control;
  const char* name;  // UTF-8, as in the enum
  ControlKind kind;
  int left;
  int top;
  int width;
  int height;
  const char* initialText;  // UTF-8; line breaks are CR LF
  bool initiallyChecked;
};

struct WindowLayout {
  const char* caption;
  int left;
  int top;
  int width;  // outer size
  int height;
};

inline constexpr WindowLayout kMainWindowLayout = {"Veltrane", 50, 50, 386, 462};

// The ids the lists hold when the program starts.
inline constexpr const char* kDefaultJdItems =
    "100007285152\r\n1564454\r\n100006176160\r\n100006877166\r\n5481126\r\n5326577\r\n10728987754";
inline constexpr const char* kDefaultTmallItems =
    "553350127780\r\n100006857202\r\n562699529401\r\n557041813996\r\n538688343613\r\n537539556119\r"
    "\n"
    "555176437380";

// One row per control, in the order of the enum.
inline constexpr std::array<ControlLayout, kControlCount> kControlLayouts = {{
    {Control::画板1, "画板1", ControlKind::kCanvas, 0, 0, 272, 320, "", false},
    {Control::透明标签4, "透明标签4", ControlKind::kTransparentLabel, 280, 0, 24, 16, "京东",
     false},
    {Control::编辑框1, "编辑框1", ControlKind::kMultiLineEdit, 280, 16, 96, 144, kDefaultJdItems,
     false},
    {Control::透明标签5, "透明标签5", ControlKind::kTransparentLabel, 280, 160, 24, 16, "天猫",
     false},
    {Control::编辑框2, "编辑框2", ControlKind::kMultiLineEdit, 280, 176, 96, 144,
     kDefaultTmallItems, false},
    // Carries the log's feedback event only; it lies outside the used layout.
    {Control::标签1, "标签1", ControlKind::kLabel, 376, 296, 56, 16, "", false},
    {Control::透明标签2, "透明标签2", ControlKind::kTransparentLabel, 8, 328, 32, 24, "间隔：",
     false},
    {Control::编辑框3, "编辑框3", ControlKind::kEdit, 40, 328, 40, 24, "1000", false},
    {Control::透明标签3, "透明标签3", ControlKind::kTransparentLabel, 80, 332, 24, 16, "毫秒",
     false},
    {Control::透明标签1, "透明标签1", ControlKind::kTransparentLabel, 112, 328, 32, 24, "线程：",
     false},
    {Control::编辑框4, "编辑框4", ControlKind::kEdit, 152, 328, 24, 24, "5", false},
    {Control::选择框1, "选择框1", ControlKind::kCheckBox, 192, 328, 64, 24, "浏览器打开", true},
    {Control::选择框2, "选择框2", ControlKind::kCheckBox, 272, 328, 48, 24, "音乐", true},
    {Control::选择框3, "选择框3", ControlKind::kCheckBox, 320, 328, 48, 24, "微信", false},
    {Control::组合框1, "组合框1", ControlKind::kComboBox, 8, 360, 96, 20, "", false},
    {Control::按钮1, "按钮1", ControlKind::kButton, 128, 360, 56, 32, "开始", false},
    {Control::透明标签6, "透明标签6", ControlKind::kTransparentLabel, 200, 360, 32, 24, "SCKEY",
     false},
    {Control::编辑框5, "编辑框5", ControlKind::kEdit, 240, 360, 136, 24, "", false},
    {Control::透明标签7, "透明标签7", ControlKind::kTransparentLabel, 0, 400, 288, 40,
     "如果你要使用微信推送，需要点击这里，\r\n登录将SCKEY填入上框，并绑定微信", false},
}};

[[nodiscard]] constexpr const ControlLayout& LayoutOf(Control control) {
  return kControlLayouts[static_cast<std::size_t>(control)];
}

}  // namespace veltrane
