// Which status-bar message gets the room, as a table of cases.

#include <QTest>

#include "console/status_priority.h"

using namespace meter::console;

namespace {

using Message = StatusPriority::Message;

// `widths` follows the order of `messages`, not their importance, and 0 stands for a message that
// is not shown. In the last case the write failure is listed second and still gets its 250 whole,
// which leaves the alarm before it 400 - 250 - 8 = 142.
struct Case {
    const char* name;
    std::vector<Message> messages;
    int room;
    std::vector<int> widths;
};

// The gap between two shown messages comes out of the room as well: beside a port message and a
// 170 wide alarm in 340, 340 - 170 - 8 = 162 is left for the port.
constexpr int kSpacing = 8;

} // namespace

class StatusPriorityTest : public QObject {
    Q_OBJECT

private slots:
    void roomGoesToTheMostImportantAndNewest();
};

void StatusPriorityTest::roomGoesToTheMostImportantAndNewest()
{
    using R = StatusRank;
    const std::vector<Case> cases = {
        {"all fit whole", {{R::PortState, 1, 200, 0}, {R::LineAlarm, 2, 150, 0}, {R::Info, 3, 100, 0}}, 500,
         {200, 150, 100}},
        {"nothing to say takes no room", {{R::PortState, 1, 0, 0}, {R::LineAlarm, 2, 150, 0}}, 500, {0, 150}},
        // The port's state beside a no-reply message: the alarm whole, the
        // port's message whole but for its device path.
        {"port beside an alarm", {{R::PortState, 1, 260, 150}, {R::LineAlarm, 2, 170, 0}}, 340, {162, 170}},
        {"port beside an alarm, room for both", {{R::PortState, 1, 260, 150}, {R::LineAlarm, 2, 170, 0}}, 500,
         {260, 170}},
        // A lost link outranks the alarm said before it.
        {"link lost over an older alarm", {{R::LinkLost, 1, 300, 0}, {R::LineAlarm, 5, 200, 0}}, 400, {300, 92}},
        {"a stub is not shown", {{R::LinkLost, 1, 300, 0}, {R::LineAlarm, 5, 200, 0}}, 340, {300, 0}},
        {"a short message left room shows whole", {{R::LinkLost, 1, 300, 0}, {R::Info, 5, 40, 0}}, 350, {300, 40}},
        {"the newest of a rank first", {{R::WriteFailed, 1, 200, 0}, {R::WriteFailed, 2, 200, 0}}, 250, {0, 200}},
        {"the first shows however narrow", {{R::Info, 1, 200, 0}, {R::LinkLost, 1, 500, 100}}, 80, {0, 80}},
        {"write failure over an alarm", {{R::LineAlarm, 9, 250, 0}, {R::WriteFailed, 3, 250, 0}}, 400, {142, 250}},
    };
    for (const Case& c : cases) {
        const std::vector<int> widths = StatusPriority::share(c.messages, c.room, kSpacing);
        QVERIFY2(widths == c.widths, c.name);
        int used = 0;
        int shown = 0;
        for (int width : widths) {
            used += width;
            // A hidden message brings no gap with it, so only widths above 0 are counted.
            shown += width > 0 ? 1 : 0;
        }
        // Holds for each case whatever widths it lists. With nothing shown, `max` keeps the gap
        // count at 0 instead of -1.
        QVERIFY2(used + kSpacing * std::max(shown - 1, 0) <= c.room, c.name);
    }
}

QTEST_MAIN(StatusPriorityTest)
#include "status_priority_test.moc"
