// The demo as a new user sees it: the program's window over the built-in
// simulated shops, a run started with 开始, then the window enlarged so
// that the item board shows. Every row's state is read from the table, the
// table is sorted by each column, and a row's double click opens its page.
// Takes the README's two screenshots. Runs under Xvfb in the test script
// (and offscreen where no display exists); lasts about half a minute, as
// the demo's JD item comes into stock after 20 s.

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <cstdlib>
#include <map>

#include "FakeSecretStore.h"
#include "OpenedLinks.h"
#include "QtTestSupport.h"
#include "app/DemoShop.h"
#include "app/HistoryLink.h"
#include "platform/qt/WindowFront.h"
#include "probes/Probes.h"

namespace veltrane {
namespace {

using testing::ProcessUntil;

// Beside the test, and where the test script asks for the README's
// screenshots.
void SaveScreenshot(QWidget& window, const char* name) {
  const QImage shot = window.grab().toImage();
  EXPECT_TRUE(shot.save(QStringLiteral("veltrane-%1").arg(QString::fromLatin1(name))));
  if (const char* dir = std::getenv("VELTRANE_SCREENSHOT_DIR")) {
    EXPECT_TRUE(shot.save(QString::fromUtf8(dir) + QLatin1Char('/') + QString::fromLatin1(name)));
  }
}

// Every row of the table as shown: its id and its state's text.
std::map<QString, QString> StatesById(QAbstractItemModel& shown) {
  std::map<QString, QString> states;
  for (int row = 0; row < shown.rowCount(); ++row)
    states[shown.index(row, BoardModel::kIdColumn).data().toString()] =
        shown.index(row, BoardModel::kStateColumn).data().toString();
  return states;
}

class DemoWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(demo.Start(error)) << error;
    SessionSetup setup;
    setup.probes = StockProbeRoutines();
    demo.Apply(setup);
    // As the program keeps the demo's history: in memory.
    history.emplace("", 180);
    history->Attach(setup);
    front.emplace(setup, std::nullopt, store);
    front->Window().CreateWindow();
    for (const char* scheme : {"http", "https"})
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &opened, "Open");
  }
  void TearDown() override {
    for (const char* scheme : {"http", "https"})
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  }
  MainWindow& Window() { return *front->Window().Window(); }
  QString Log() {
    return qobject_cast<QPlainTextEdit*>(Window().WidgetOf(Control::画板1))->toPlainText();
  }
  QPushButton& Button() { return *qobject_cast<QPushButton*>(Window().WidgetOf(Control::按钮1)); }
  bool InStock(Shop shop) {
    for (const BoardRow& row : front->Session().board.Rows())
      if (row.shop == shop && row.state == ItemState::kInStock) return true;
    return false;
  }

  DemoShop demo;
  testing::FakeKeyring keyring;
  testing::FakeSecretStore store{keyring};
  testing::OpenedLinks opened;
  std::optional<HistoryLink> history;  // outlives the window's session
  std::optional<WindowFront> front;
};

TEST_F(DemoWindow, EnlargedItShowsEveryItemsStateInTheBoard) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
  EXPECT_EQ(Window().size(), QSize(376, 440));
  EXPECT_FALSE(Window().Board().isVisible()) << "the classic window has no board";
  QTest::mouseClick(&Button(), Qt::LeftButton);
  ASSERT_TRUE(ProcessUntil([&] { return Button().text() == QString::fromUtf8("停止"); }));
  // The Tmall item comes into stock after about 10 s, the JD item after 20.
  ASSERT_TRUE(ProcessUntil([&] { return InStock(Shop::kJd) && InStock(Shop::kTmall); },
                           std::chrono::seconds(60)));
  ASSERT_TRUE(ProcessUntil([&] { return Log().contains(QString::fromUtf8("京东：商品名")); }));
  SaveScreenshot(Window(), "window-demo.png");

  // Enlarged within the test screen (800 x 600): the board shows.
  Window().move(0, 0);
  Window().resize(800, 600);
  BoardView& board = Window().Board();
  ASSERT_TRUE(ProcessUntil([&] { return board.isVisible() && board.model()->rowCount() == 7; }));
  const struct {
    const char* id;
    const char* state;  // a pattern
  } expected[] = {
      {"100008348542", "^✘ 无货$"},
      {"100012043978", "^✔ 有货$"},
      {"100035246702", "^✘ 无货$"},
      {"100016034394", "^⊘ 已下架$"},
      {"600000000002", "^◷ \\d\\d:\\d\\d 开售$"},
      {"600000000001", "^✔ 有货$"},
      {"600000000003", "^⊘ 已下架$"},
  };
  // Within a poll or two of the board; the view repaints at most then.
  ASSERT_TRUE(ProcessUntil([&] {
    const std::map<QString, QString> states = StatesById(*board.model());
    for (const auto& e : expected) {
      const auto found = states.find(QString::fromLatin1(e.id));
      if (found == states.end() ||
          !QRegularExpression(QString::fromUtf8(e.state)).match(found->second).hasMatch())
        return false;
    }
    return states.size() == std::size(expected);
  })) <<
      [&] {
        std::string shown;
        for (const auto& [id, state] : StatesById(*board.model()))
          shown += id.toStdString() + " " + state.toStdString() + "; ";
        return shown;
      }();

  // A colour per state, beside its symbol: rows of one state share it, rows
  // of two states never do.
  std::map<QString, QString> colourOfState;
  std::map<QString, QString> stateOfColour;
  for (int row = 0; row < board.model()->rowCount(); ++row) {
    const QModelIndex cell = board.model()->index(row, BoardModel::kStateColumn);
    const QString state = cell.data().toString().section(QLatin1Char(' '), 0, 0);
    const QString colour = cell.data(Qt::BackgroundRole).value<QBrush>().color().name();
    SCOPED_TRACE(state.toStdString());
    EXPECT_EQ(colourOfState.emplace(state, colour).first->second, colour);
    EXPECT_EQ(stateOfColour.emplace(colour, state).first->second, state);
  }
  EXPECT_EQ(colourOfState.size(), 4u) << "in stock, out of stock, off the shelf, sale soon";
  EXPECT_TRUE(board.isVisible());
  EXPECT_EQ(board.accessibleName(), QString::fromUtf8("商品状态"));
  SaveScreenshot(Window(), "window-board.png");

  // A click on a heading sorts by its column.
  QHeaderView& header = *board.horizontalHeader();
  QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                    QPoint(header.sectionViewportPosition(BoardModel::kStateColumn) + 4, 4));
  EXPECT_EQ(header.sortIndicatorSection(), BoardModel::kStateColumn);
  // Sortable by each column, both ways; the rows keep changing meanwhile.
  QAbstractItemModel& shown = *board.model();
  for (int column = 0; column < BoardModel::kColumnCount; ++column) {
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
      SCOPED_TRACE(shown.headerData(column, Qt::Horizontal).toString().toStdString() +
                   (order == Qt::AscendingOrder ? " ascending" : " descending"));
      board.sortByColumn(column, order);
      QCoreApplication::processEvents();
      for (int row = 1; row < shown.rowCount(); ++row) {
        const QVariant before = shown.index(row - 1, column).data(BoardModel::kSortRole);
        const QVariant after = shown.index(row, column).data(BoardModel::kSortRole);
        const QPartialOrdering wrong =
            order == Qt::AscendingOrder ? QPartialOrdering::Greater : QPartialOrdering::Less;
        EXPECT_NE(QVariant::compare(before, after), wrong) << "rows " << row - 1 << ", " << row;
        EXPECT_NE(QVariant::compare(before, after), QPartialOrdering::Unordered);
      }
    }
  }
  // By state, the items in stock come first.
  board.sortByColumn(BoardModel::kStateColumn, Qt::AscendingOrder);
  EXPECT_EQ(shown.index(0, BoardModel::kStateColumn).data().toString(),
            QString::fromUtf8("✔ 有货"));
  EXPECT_EQ(shown.index(1, BoardModel::kStateColumn).data().toString(),
            QString::fromUtf8("✔ 有货"));

  // A double click opens the row's page, the one the alert named.
  int jdRow = -1;
  for (int row = 0; row < shown.rowCount(); ++row)
    if (shown.index(row, BoardModel::kIdColumn).data().toString() == "100012043978") jdRow = row;
  ASSERT_GE(jdRow, 0);
  const QRect cell = board.visualRect(shown.index(jdRow, BoardModel::kNameColumn));
  testing::DoubleClick(*board.viewport(), cell.center());
  ASSERT_TRUE(ProcessUntil([&] { return !opened.links.isEmpty(); }));
  const QString page = QString::fromStdString(demo.BaseUrl()) + "/100012043978.html";
  EXPECT_EQ(opened.links.front(), page);
  EXPECT_TRUE(Log().contains(page)) << "the alert's link";

  // The row the double click selected shows its item's history: its price
  // and, shaded, the stretch in stock since the demo's JD item came back.
  PriceChart* chart = board.Chart();
  ASSERT_NE(chart, nullptr);
  ASSERT_TRUE(ProcessUntil([&] { return chart->isVisible(); }));
  EXPECT_TRUE(chart->windowTitle().contains(QString::fromUtf8("100012043978")))
      << chart->windowTitle().toStdString();
  // The rows of the last moments reach the history within a second, and
  // the chart looks again while it is shown.
  ASSERT_TRUE(ProcessUntil([&] { return chart->InStockStretches() == 1; },
                           std::chrono::milliseconds(3 * PriceChart::kRefreshMs)));
  EXPECT_GE(chart->PricePoints(), 2) << "无货 then 有货, each with its price";
  EXPECT_GE(chart->x(), Window().frameGeometry().right())
      << "beside the window, never over the board";
  SaveScreenshot(*chart, "window-chart.png");

  QTest::mouseClick(&Button(), Qt::LeftButton);
  ASSERT_TRUE(ProcessUntil([&] { return Button().text() == QString::fromUtf8("开始"); }));
}

}  // namespace
}  // namespace veltrane

int main(int argc, char** argv) { return veltrane::testing::RunWindowTests(argc, argv); }
