// The control values on the window model: what the window state file keeps
// of the controls, and how values given to the window reach them.

#include "monitor/ControlValuesOnModel.h"

#include <gtest/gtest.h>

#include "settings/RegionTable.h"
#include "settings/WindowStateFile.h"
#include "testing/FileText.h"
#include "testing/TemporaryFolder.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

using testing::ReadAll;

void AddRegions(WindowModel& model) {
  for (const RegionRow& row : kRegionTable)
    model.AddItem(Control::组合框1, SysText(row.provinceName));
}

class WindowStateFile : public ::testing::Test {
 protected:
  testing::TemporaryFolder temporary;
  std::string path = (temporary.Path() / "window.toml").string();
};

TEST_F(WindowStateFile, ControlsComeBackThroughTheFile) {
  WindowModel before;
  // Characters GBK lacks come back as they were, not as "?".
  before.SetText(Control::编辑框1,
                 SysText("100012043978\r\n\r\n  商品甲-1 \r\n5089253,42\r\n表情😷𝄞\r\n"));
  before.SetText(Control::编辑框2, "");
  before.SetText(Control::编辑框3, "0");
  before.SetText(Control::编辑框4, "256");
  before.SetChecked(Control::选择框1, false);
  before.SetChecked(Control::选择框2, false);
  before.SetChecked(Control::选择框3, true);
  AddRegions(before);
  before.SelectItem(Control::组合框1, 17);
  before.SetText(Control::编辑框5, "SCT-key-never-in-the-file");

  std::string error;
  ASSERT_TRUE(SaveWindowState(WindowStateFromModel(before), path, error)) << error;
  ControlValues loaded;
  ASSERT_TRUE(LoadWindowState(path, loaded, error)) << error;
  WindowModel after;
  ApplyControlValues(after, loaded);
  AddRegions(after);
  after.SelectItem(Control::组合框1, 0);
  ApplyRegionValue(after, loaded);

  // Blank lines and spaces around ids go, as the run drops them anyway; a
  // comma parts two ids, as on the command line.
  EXPECT_EQ(after.Text(Control::编辑框1),
            SysText("100012043978\r\n商品甲-1\r\n5089253\r\n42\r\n表情😷𝄞"));
  EXPECT_EQ(after.Text(Control::编辑框2), "") << "an emptied list stays empty";
  EXPECT_EQ(after.Text(Control::编辑框3), "0");
  EXPECT_EQ(after.Text(Control::编辑框4), "256");
  EXPECT_FALSE(after.IsChecked(Control::选择框1));
  EXPECT_FALSE(after.IsChecked(Control::选择框2));
  EXPECT_TRUE(after.IsChecked(Control::选择框3));
  EXPECT_EQ(after.SelectedIndex(Control::组合框1), 17);
  EXPECT_EQ(after.Text(Control::编辑框5), "");
  EXPECT_EQ(ReadAll(path).find("SCT-key"), std::string::npos) << "the push key is never written";
}

// A box whose text the run would not take as its number is not kept: the
// next start shows the layout's value instead of the same mistake.
TEST_F(WindowStateFile, BoxesThatHoldNoNumberAreLeftOut) {
  const struct {
    const char* interval;
    const char* threads;
  } cases[] = {{"abc", "0"}, {"", "257"}, {"-1", "五"}, {"86400001", " 5"}, {"1e3", "99999999999"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.interval) + " / " + c.threads);
    WindowModel model;
    model.SetText(Control::编辑框3, SysText(c.interval));
    model.SetText(Control::编辑框4, SysText(c.threads));
    const ControlValues state = WindowStateFromModel(model);
    EXPECT_FALSE(state.intervalMs);
    EXPECT_FALSE(state.threads);
    EXPECT_FALSE(state.regionRow) << "a box that has no rows yet has no row to keep";
  }
}

// Every value goes to its own control and comes back from it; the push key
// goes in but never comes back, as the state file must never hold it.
TEST(ControlValuesOnModel, EveryValueReachesItsOwnControl) {
  const ControlValues given = {.jdItems = std::vector<std::string>{"11", "12"},
                               .tmallItems = std::vector<std::string>{"21"},
                               .regionRow = 4,
                               .intervalMs = 321,
                               .threads = 9,
                               .openBrowser = false,
                               .playSound = false,
                               .sendPush = true,
                               .pushKey = "SCT-key"};
  WindowModel model;
  ApplyControlValues(model, given);
  EXPECT_EQ(model.SelectedIndex(Control::组合框1), -1) << "the region waits for the box's rows";
  AddRegions(model);
  ApplyRegionValue(model, given);

  EXPECT_EQ(model.Text(Control::编辑框1), "11\r\n12");
  EXPECT_EQ(model.Text(Control::编辑框2), "21");
  EXPECT_EQ(model.SelectedIndex(Control::组合框1), 4);
  EXPECT_EQ(model.Text(Control::编辑框3), "321");
  EXPECT_EQ(model.Text(Control::编辑框4), "9");
  EXPECT_FALSE(model.IsChecked(Control::选择框1));
  EXPECT_FALSE(model.IsChecked(Control::选择框2));
  EXPECT_TRUE(model.IsChecked(Control::选择框3));
  EXPECT_EQ(model.Text(Control::编辑框5), "SCT-key");
  ControlValues expected = given;
  expected.pushKey.reset();
  EXPECT_EQ(WindowStateFromModel(model), expected);
}

}  // namespace
}  // namespace veltrane
