// The window as it grows: where every control goes at each size, when the
// item board shows, what a double click on a row may open, and that a
// hidden board is never looked at. Runs under Xvfb in the test script (and
// offscreen where no display exists).

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTest>
#include <set>

#include "OpenedLinks.h"
#include "QtTestSupport.h"
#include "platform/qt/QtWindowSystem.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

using testing::ProcessUntil;

class BoardWindow : public ::testing::Test {
 protected:
  BoardWindow() : system(model) {
    system.SetBoard(&board);
    system.CreateWindow();
    for (const char* scheme : {"http", "https", "file", "javascript"})
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &opened, "Open");
  }
  ~BoardWindow() override {
    for (const char* scheme : {"http", "https", "file", "javascript"})
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    system.SetBoard(nullptr);
  }
  MainWindow& Window() { return *system.Window(); }
  BoardView& Board() { return Window().Board(); }
  // Resizes the window and waits until it has taken the size.
  void ResizeTo(QSize size) {
    Window().resize(size);
    ASSERT_TRUE(ProcessUntil([&] { return Window().size() == size; }));
  }
  void DoubleClickRow(int viewRow) {
    QAbstractItemModel* shown = Board().model();
    const QRect cell = Board().visualRect(shown->index(viewRow, BoardModel::kIdColumn));
    testing::DoubleClick(*Board().viewport(), cell.center());
  }

  WindowModel model;
  QtWindowSystem system;
  ItemBoard board;
  testing::OpenedLinks opened;
};

struct SizeCase {
  const char* name;
  QSize size;
  int boardHeight;  // 0: hidden
};

// At the classic size every control sits where the layout puts it; larger,
// the log and the lists grow, the controls below keep their distance from
// the bottom edge, and the board takes a pane below the log once the window
// is tall enough.
TEST_F(BoardWindow, TheWindowGrowsAroundItsClassicLayout) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
  EXPECT_EQ(Window().minimumSize(), QSize(376, 440));
  const SizeCase cases[] = {
      {"classic", {376, 440}, 0},
      {"wider only", {700, 440}, 0},
      {"taller, too little for the board", {376, 540}, 0},
      {"just tall enough for the board", {500, 544}, 100},
      {"the screenshot's size", {800, 600}, 156},
      {"a large screen", {1600, 1000}, 398},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResizeTo(c.size);
    const int dx = c.size.width() - 376;
    const int dy = c.size.height() - 440;
    EXPECT_EQ(MainWindow::BoardHeight(dy), c.boardHeight);
    EXPECT_EQ(Board().isVisible(), c.boardHeight > 0);
    const int top = 320 + dy;  // the log's and the lists' room
    const QRect log = Window().WidgetOf(Control::画板1)->geometry();
    if (c.boardHeight > 0) {
      EXPECT_EQ(log, QRect(0, 0, 272 + dx, top - c.boardHeight - MainWindow::kBoardGap));
      EXPECT_EQ(Board().geometry(), QRect(0, top - c.boardHeight, 272 + dx, c.boardHeight));
    } else {
      EXPECT_EQ(log, QRect(0, 0, 272 + dx, top));
    }
    const QRect jd = Window().WidgetOf(Control::编辑框1)->geometry();
    const QRect tmallHeading = Window().WidgetOf(Control::透明标签5)->geometry();
    const QRect tmall = Window().WidgetOf(Control::编辑框2)->geometry();
    EXPECT_EQ(jd.right() + 1, c.size.width()) << "the lists keep to the right edge";
    EXPECT_EQ(jd.width(), 96);
    EXPECT_EQ(jd.top(), 16);
    EXPECT_EQ(tmallHeading.top(), top / 2);
    EXPECT_EQ(tmall.top(), top / 2 + 16);
    EXPECT_EQ(tmall.bottom() + 1, top);
    for (const ControlLayout& layout : kControlLayouts) {
      if (layout.top < 320) continue;
      SCOPED_TRACE(layout.name);
      EXPECT_EQ(Window().WidgetOf(layout.control)->geometry(),
                QRect(layout.left, layout.top + dy, layout.width, layout.height));
    }
  }
  Window().resize(300, 300);
  QCoreApplication::processEvents();
  EXPECT_EQ(Window().size(), QSize(376, 440)) << "the classic size is the smallest";
}

struct LinkCase {
  const char* name;
  std::string link;    // system text, as the board holds it
  const char* opened;  // nullptr: nothing opens
};

// Only web pages open, as from a notification: a link of another scheme
// could open a local file or start a program.
TEST_F(BoardWindow, ADoubleClickOpensOnlyWebPages) {
  const LinkCase cases[] = {
      {"an http page", "http://127.0.0.1:8080/100012043978.html",
       "http://127.0.0.1:8080/100012043978.html"},
      {"an https page", "https://detail.tmall.com/item.htm?id=1",
       "https://detail.tmall.com/item.htm?id=1"},
      {"a file", "file:///etc/passwd", nullptr},
      {"a script", "javascript:alert(1)", nullptr},
      {"an address with a space", "http://x/a b.html", nullptr},
      {"no link at all", "", nullptr},
  };
  ResizeTo({800, 600});
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    opened.links.clear();
    board.Watch({"1"}, {}, {c.link}, {});
    ASSERT_TRUE(ProcessUntil([&] { return Board().model()->rowCount() == 1; }));
    ASSERT_TRUE(ProcessUntil([&] { return Board().Rows().RowAt(0)->link == c.link; }));
    DoubleClickRow(0);
    if (c.opened != nullptr) {
      ASSERT_TRUE(ProcessUntil([&] { return !opened.links.isEmpty(); }));
      EXPECT_EQ(opened.links, QStringList{QString::fromUtf8(c.opened)});
    } else {
      // Long enough for a queued open to arrive.
      QTest::qWait(200);
      EXPECT_TRUE(opened.links.isEmpty()) << opened.links.join(' ').toStdString();
    }
  }
}

// A board the user cannot see costs nothing: it is not looked at while the
// window is at its classic size, and shown, it takes the rows once for all
// the changes made meanwhile.
TEST_F(BoardWindow, AHiddenBoardIsNotLookedAt) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
  board.Watch({"1", "2"}, {"3"}, {}, {});
  QTest::qWait(3 * BoardView::kPollMs);
  const std::uint64_t before = Board().Refreshes();
  CheckResult result = CheckResult::Of(CheckResult::Kind::kBuyable);
  for (std::uint64_t check = 1; check <= 50; ++check) {
    result.check = check;
    board.Record(Shop::kJd, 1, result, Now());
    QCoreApplication::processEvents();
  }
  QTest::qWait(3 * BoardView::kPollMs);
  EXPECT_EQ(Board().Refreshes(), before) << "hidden, the board is not looked at";
  EXPECT_EQ(Board().model()->rowCount(), 0);

  ResizeTo({800, 600});
  ASSERT_TRUE(ProcessUntil([&] { return Board().model()->rowCount() == 3; }));
  QTest::qWait(3 * BoardView::kPollMs);
  EXPECT_EQ(Board().Refreshes(), before + 1) << "the changes meanwhile, taken at once";
  EXPECT_EQ(Board().Rows().RowAt(0)->checks, 50u);
  EXPECT_EQ(Board().model()->index(0, BoardModel::kStateColumn).data().toString(),
            QString::fromUtf8("✔ 有货"));
}

// Every state has its own look and a label that starts with a symbol, so
// that no state is told by colour alone; a held item sorts after the failing
// ones and before 无货.
TEST(BoardModelStates, EachStateHasALookOfItsOwnAndASymbol) {
  const std::vector<ItemState> states = {
      ItemState::kInStock,        ItemState::kSaleSoon,   ItemState::kItemFailing,
      ItemState::kServiceFailing, ItemState::kHeld,       ItemState::kNotBuyable,
      ItemState::kOffShelf,       ItemState::kNotChecked,
  };
  std::vector<BoardRow> rows;
  for (std::size_t i = 0; i < states.size(); ++i) {
    BoardRow row;
    row.id = std::to_string(i + 1);
    row.state = states[i];
    rows.push_back(row);
  }
  BoardModel model;
  model.Show(rows);
  std::set<std::pair<QRgb, QRgb>> looks;
  qlonglong lastKey = -1;
  for (int r = 0; r < static_cast<int>(states.size()); ++r) {
    const QModelIndex cell = model.index(r, BoardModel::kStateColumn);
    const QString label = model.data(cell, Qt::DisplayRole).toString();
    EXPECT_GT(label.indexOf(QLatin1Char(' ')), 0) << label.toStdString();
    const QRgb text = model.data(cell, Qt::ForegroundRole).value<QBrush>().color().rgb();
    const QRgb back = model.data(cell, Qt::BackgroundRole).value<QBrush>().color().rgb();
    EXPECT_TRUE(looks.insert({text, back}).second) << "a look of its own: " << label.toStdString();
    const qlonglong key = model.data(cell, BoardModel::kSortRole).toLongLong();
    EXPECT_GT(key, lastKey) << "sorts in the order of the list: " << label.toStdString();
    lastKey = key;
  }
}

}  // namespace
}  // namespace veltrane

int main(int argc, char** argv) { return veltrane::testing::RunWindowTests(argc, argv); }
