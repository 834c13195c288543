#include "concurrency/TextQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veltrane {
namespace {

constexpr std::int32_t kStep = TextQueue::kDefaultGrowStep;

void RoutineA() {}
void RoutineB() {}

TEST(TextQueue, PopOnEmptyAnswersFalseWithTheEmptyValue) {
  TextQueue queue;
  std::string text = "stale";
  EXPECT_FALSE(queue.PopText(text));
  EXPECT_EQ(text, "");
  std::vector<std::uint8_t> bytes = {1, 2};
  EXPECT_FALSE(queue.PopBytes(bytes));
  EXPECT_TRUE(bytes.empty());
  std::uint8_t b = 7;
  EXPECT_FALSE(queue.PopByte(b));
  EXPECT_EQ(b, 0);
  std::int16_t s = 7;
  EXPECT_FALSE(queue.PopShort(s));
  EXPECT_EQ(s, 0);
  std::int32_t i = 7;
  EXPECT_FALSE(queue.PopInt(i));
  EXPECT_EQ(i, 0);
  std::int64_t l = 7;
  EXPECT_FALSE(queue.PopLong(l));
  EXPECT_EQ(l, 0);
  float f = 7;
  EXPECT_FALSE(queue.PopFloat(f));
  EXPECT_EQ(f, 0.0f);
  double d = 7;
  EXPECT_FALSE(queue.PopDouble(d));
  EXPECT_EQ(d, 0.0);
  bool flag = true;
  EXPECT_FALSE(queue.PopBool(flag));
  EXPECT_FALSE(flag);
  double day = 7;
  EXPECT_FALSE(queue.PopDateTime(day));
  EXPECT_EQ(day, 0.0);
  TextQueue::Routine routine = RoutineA;
  EXPECT_FALSE(queue.PopRoutine(routine));
  EXPECT_EQ(routine, nullptr);
  EXPECT_EQ(queue.Count(), 0);
}

TEST(TextQueue, LinesComeOutInPushOrder) {
  TextQueue queue;
  // GBK bytes, one with a zero byte inside: the whole string is the item.
  const std::vector<std::string> lines = {"09:05:07\xA3\xBA\xCE\xDE\xBB\xF5", "second",
                                          std::string("a\0b", 3)};
  for (const auto& line : lines) EXPECT_TRUE(queue.PushText(line));
  EXPECT_EQ(queue.Count(), 3);
  EXPECT_EQ(queue.WriteOffset(), 3 * 4 + 14 + 6 + 3);
  std::string text;
  for (const auto& line : lines) {
    ASSERT_TRUE(queue.PopText(text));
    EXPECT_EQ(text, line);
  }
  EXPECT_FALSE(queue.PopText(text));
  EXPECT_EQ(text, "");
  EXPECT_EQ(queue.Count(), 0);
}

TEST(TextQueue, EmptyRecordsPopBackEmpty) {
  TextQueue queue;
  EXPECT_TRUE(queue.PushText(""));
  EXPECT_TRUE(queue.PushText("", true));  // an empty text is never a duplicate
  EXPECT_TRUE(queue.PushBytes({}));
  EXPECT_TRUE(queue.PushBytes({}, true));
  EXPECT_EQ(queue.Count(), 4);
  EXPECT_EQ(queue.WriteOffset(), 4 * 4);

  std::string text = "stale";
  EXPECT_TRUE(queue.PopText(text));
  EXPECT_EQ(text, "");
  EXPECT_TRUE(queue.PopText(text));
  std::vector<std::uint8_t> bytes = {9};
  EXPECT_TRUE(queue.PopBytes(bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_TRUE(queue.PopBytes(bytes));
  EXPECT_EQ(queue.Count(), 0);
}

TEST(TextQueue, UniqueRefusesAnEqualTextOnly) {
  TextQueue queue;
  ASSERT_TRUE(queue.PushText("line"));
  EXPECT_FALSE(queue.PushText("line", true));
  EXPECT_EQ(queue.Count(), 1);
  EXPECT_TRUE(queue.PushText("line"));  // no check without unique
  EXPECT_TRUE(queue.PushText("lin", true));
  EXPECT_TRUE(queue.PushText("lime", true));
  EXPECT_EQ(queue.Count(), 4);

  std::vector<std::uint8_t> bytes = {'l', 'i', 'n', 'e'};
  EXPECT_FALSE(queue.PushBytes(bytes, true));  // the same four bytes are queued
  bytes[3] = 'k';
  EXPECT_TRUE(queue.PushBytes(bytes, true));

  // A popped item no longer counts as queued.
  std::string text;
  ASSERT_TRUE(queue.PopText(text));
  ASSERT_TRUE(queue.PopText(text));
  EXPECT_TRUE(queue.PushText("line", true));
}

struct UniqueCase {
  const char* name;
  std::function<bool(TextQueue&, bool unique)> pushFirst;
  std::function<bool(TextQueue&, bool unique)> pushSecond;
  bool secondIsDuplicate;
};

// Each fixed kind's own equality, and that only records of the kind's length
// are compared.
TEST(TextQueue, UniqueUsesEachKindsEquality) {
  using Q = TextQueue;
  const std::vector<UniqueCase> cases = {
      {"byte equal", [](Q& q, bool u) { return q.PushByte(0xAB, u); },
       [](Q& q, bool u) { return q.PushByte(0xAB, u); }, true},
      {"byte differs", [](Q& q, bool u) { return q.PushByte(1, u); },
       [](Q& q, bool u) { return q.PushByte(2, u); }, false},
      {"short equal", [](Q& q, bool u) { return q.PushShort(-300, u); },
       [](Q& q, bool u) { return q.PushShort(-300, u); }, true},
      {"int equal", [](Q& q, bool u) { return q.PushInt(123456, u); },
       [](Q& q, bool u) { return q.PushInt(123456, u); }, true},
      {"int differs", [](Q& q, bool u) { return q.PushInt(123456, u); },
       [](Q& q, bool u) { return q.PushInt(123457, u); }, false},
      {"long equal", [](Q& q, bool u) { return q.PushLong(0x100000001, u); },
       [](Q& q, bool u) { return q.PushLong(0x100000001, u); }, true},
      {"long differs in high word", [](Q& q, bool u) { return q.PushLong(0x100000001, u); },
       [](Q& q, bool u) { return q.PushLong(0x200000001, u); }, false},
      {"float equal", [](Q& q, bool u) { return q.PushFloat(1.5f, u); },
       [](Q& q, bool u) { return q.PushFloat(1.5f, u); }, true},
      {"float zero equals minus zero", [](Q& q, bool u) { return q.PushFloat(0.0f, u); },
       [](Q& q, bool u) { return q.PushFloat(-0.0f, u); }, true},
      {"float NaN equals nothing",
       [](Q& q, bool u) { return q.PushFloat(std::numeric_limits<float>::quiet_NaN(), u); },
       [](Q& q, bool u) { return q.PushFloat(std::numeric_limits<float>::quiet_NaN(), u); }, false},
      {"double within 1e-7", [](Q& q, bool u) { return q.PushDouble(1.0, u); },
       [](Q& q, bool u) { return q.PushDouble(1.0 + 0.9e-7, u); }, true},
      {"double beyond 1e-7", [](Q& q, bool u) { return q.PushDouble(1.0, u); },
       [](Q& q, bool u) { return q.PushDouble(1.0 + 1.1e-7, u); }, false},
      {"bool equal", [](Q& q, bool u) { return q.PushBool(true, u); },
       [](Q& q, bool u) { return q.PushBool(true, u); }, true},
      {"bool differs", [](Q& q, bool u) { return q.PushBool(true, u); },
       [](Q& q, bool u) { return q.PushBool(false, u); }, false},
      {"bool is the 32-bit word 1", [](Q& q, bool u) { return q.PushInt(1, u); },
       [](Q& q, bool u) { return q.PushBool(true, u); }, true},
      {"date-time equal", [](Q& q, bool u) { return q.PushDateTime(45000.25, u); },
       [](Q& q, bool u) { return q.PushDateTime(45000.25, u); }, true},
      {"date-time differs", [](Q& q, bool u) { return q.PushDateTime(45000.25, u); },
       [](Q& q, bool u) { return q.PushDateTime(45000.5, u); }, false},
      {"date-time past the top clamps", [](Q& q, bool u) { return q.PushDateTime(3e6, u); },
       [](Q& q, bool u) { return q.PushDateTime(4e6, u); }, true},
      {"date-time at the top", [](Q& q, bool u) { return q.PushDateTime(2958465.0, u); },
       [](Q& q, bool u) { return q.PushDateTime(2958466.0, u); }, true},
      {"date-time below the bottom clamps",
       [](Q& q, bool u) { return q.PushDateTime(-700000.0, u); },
       [](Q& q, bool u) { return q.PushDateTime(-657434.0, u); }, true},
      {"date-time inside the range is exact",
       [](Q& q, bool u) { return q.PushDateTime(2958464.0, u); },
       [](Q& q, bool u) { return q.PushDateTime(2958465.0, u); }, false},
      {"routine equal", [](Q& q, bool u) { return q.PushRoutine(RoutineA, u); },
       [](Q& q, bool u) { return q.PushRoutine(RoutineA, u); }, true},
      {"routine differs", [](Q& q, bool u) { return q.PushRoutine(RoutineA, u); },
       [](Q& q, bool u) { return q.PushRoutine(RoutineB, u); }, false},
      {"other lengths are not compared", [](Q& q, bool u) { return q.PushInt(5, u); },
       [](Q& q, bool u) { return q.PushShort(5, u); }, false},
      {"same length, other kind, same bytes", [](Q& q, bool u) { return q.PushText("\x05", u); },
       [](Q& q, bool u) { return q.PushByte(5, u); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextQueue queue;
    ASSERT_TRUE(c.pushFirst(queue, false));
    ASSERT_TRUE(queue.PushText("a longer item in between"));
    EXPECT_EQ(c.pushSecond(queue, true), !c.secondIsDuplicate);
    EXPECT_EQ(queue.Count(), c.secondIsDuplicate ? 2 : 3);
    EXPECT_TRUE(c.pushSecond(queue, false));  // never refused without unique
  }
}

TEST(TextQueue, EachKindRoundTrips) {
  TextQueue queue;
  ASSERT_TRUE(queue.PushByte(0xFE));
  ASSERT_TRUE(queue.PushShort(-12345));
  ASSERT_TRUE(queue.PushInt(-7));
  ASSERT_TRUE(queue.PushLong(-0x123456789AB));
  ASSERT_TRUE(queue.PushFloat(2.5f));
  ASSERT_TRUE(queue.PushDouble(-1e300));
  ASSERT_TRUE(queue.PushBool(true));
  ASSERT_TRUE(queue.PushDateTime(45292.75));
  ASSERT_TRUE(queue.PushRoutine(RoutineB));
  ASSERT_TRUE(queue.PushBytes(std::vector<std::uint8_t>{0, 255, 0}));
  // Record lengths: 1, 2, 4, 8, 4, 8, 4, 8, pointer size, 3.
  EXPECT_EQ(queue.WriteOffset(),
            10 * 4 + 1 + 2 + 4 + 8 + 4 + 8 + 4 + 8 + static_cast<std::int32_t>(sizeof(void*)) + 3);

  std::uint8_t b;
  std::int16_t s;
  std::int32_t i;
  std::int64_t l;
  float f;
  double d;
  bool flag;
  double day;
  TextQueue::Routine routine;
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(queue.PopByte(b));
  ASSERT_TRUE(queue.PopShort(s));
  ASSERT_TRUE(queue.PopInt(i));
  ASSERT_TRUE(queue.PopLong(l));
  ASSERT_TRUE(queue.PopFloat(f));
  ASSERT_TRUE(queue.PopDouble(d));
  ASSERT_TRUE(queue.PopBool(flag));
  ASSERT_TRUE(queue.PopDateTime(day));
  ASSERT_TRUE(queue.PopRoutine(routine));
  ASSERT_TRUE(queue.PopBytes(bytes));
  EXPECT_EQ(b, 0xFE);
  EXPECT_EQ(s, -12345);
  EXPECT_EQ(i, -7);
  EXPECT_EQ(l, -0x123456789AB);
  EXPECT_EQ(f, 2.5f);
  EXPECT_EQ(d, -1e300);
  EXPECT_TRUE(flag);
  EXPECT_EQ(day, 45292.75);
  EXPECT_EQ(routine, &RoutineB);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0, 255, 0}));
  EXPECT_EQ(queue.Count(), 0);
}

// A pop takes the oldest item whatever its length; a length that does not fit
// the kind gives the empty value, and the next item is still intact.
TEST(TextQueue, PopOfAnotherLengthConsumesTheItem) {
  TextQueue queue;
  ASSERT_TRUE(queue.PushLong(0x7FFFFFFF00000001));
  ASSERT_TRUE(queue.PushText("abc"));
  ASSERT_TRUE(queue.PushInt(42));
  ASSERT_TRUE(queue.PushShort(3));

  std::int32_t i = 9;
  EXPECT_TRUE(queue.PopInt(i));
  EXPECT_EQ(i, 0);
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(queue.PopBytes(bytes));  // any length is taken as bytes
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'a', 'b', 'c'}));
  bool flag = false;
  EXPECT_TRUE(queue.PopBool(flag));  // a 32-bit item of 42 is true
  EXPECT_TRUE(flag);
  TextQueue::Routine routine = RoutineA;
  EXPECT_TRUE(queue.PopRoutine(routine));
  EXPECT_EQ(routine, nullptr);
  EXPECT_EQ(queue.Count(), 0);
  EXPECT_EQ(queue.ReadOffset(), queue.WriteOffset());
}

TEST(TextQueue, ALongTextGrowsTheBufferInOneStep) {
  TextQueue queue;
  EXPECT_EQ(queue.Capacity(), kStep);
  ASSERT_TRUE(queue.PushText("first"));
  const std::string text(kStep, 'x');  // need = 65540, more than the free bytes
  ASSERT_TRUE(queue.PushText(text));
  EXPECT_EQ(queue.Capacity(), (kStep + 4) + kStep + kStep);
  std::string popped;
  ASSERT_TRUE(queue.PopText(popped));
  EXPECT_EQ(popped, "first");
  ASSERT_TRUE(queue.PopText(popped));
  EXPECT_EQ(popped, text);
}

// A push that does not fit first moves the queued items to the front of the
// buffer, however little was consumed, and grows the buffer only when that
// still leaves too little room.
TEST(TextQueue, APushThatDoesNotFitReclaimsOrGrows) {
  struct Case {
    const char* name;
    std::int32_t recordLength;  // of each record pushed to fill the buffer
    int fills;
    int popsFirst;
    std::int32_t pushedLength;  // of the record that does not fit
    std::int32_t capacity;
    std::int32_t readOffset;
    std::int32_t writeOffset;
  };
  const std::vector<Case> cases = {
      {"nothing consumed", 4096, 16, 0, 4096, 4096 + kStep + kStep, 0, 17 * 4096},
      {"less consumed than queued", 4096, 16, 1, 4096, kStep, 0, 16 * 4096},
      {"as much consumed as queued", 4096, 16, 8, 4096, kStep, 0, 9 * 4096},
      {"one of ten long lines consumed", 6004, 10, 1, 8004, kStep, 0, 9 * 6004 + 8004},
      {"reclaiming is not enough", 4096, 16, 1, 8192, 8192 + kStep + kStep, 0, 15 * 4096 + 8192},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextQueue queue;
    const std::string item(c.recordLength - 4, 'a');
    for (int k = 0; k < c.fills; ++k) ASSERT_TRUE(queue.PushText(item));
    ASSERT_EQ(queue.WriteOffset(), c.fills * c.recordLength);
    std::string popped;
    for (int k = 0; k < c.popsFirst; ++k) ASSERT_TRUE(queue.PopText(popped));
    const std::string pushed(c.pushedLength - 4, 'p');
    ASSERT_TRUE(queue.PushText(pushed));
    EXPECT_EQ(queue.Capacity(), c.capacity);
    EXPECT_EQ(queue.ReadOffset(), c.readOffset);
    EXPECT_EQ(queue.WriteOffset(), c.writeOffset);
    EXPECT_EQ(queue.Count(), c.fills + 1 - c.popsFirst);
    for (int k = c.popsFirst; k < c.fills; ++k) {
      ASSERT_TRUE(queue.PopText(popped));
      ASSERT_EQ(popped, item);
    }
    ASSERT_TRUE(queue.PopText(popped));
    EXPECT_EQ(popped, pushed);
  }
}

// The pop that leaves readOffset at or past growStep moves what is still
// queued to the front and shrinks the buffer to the queued bytes + growStep,
// also when more is queued than was consumed.
TEST(TextQueue, APopPastTheGrowStepCompactsAndShrinks) {
  struct Case {
    const char* name;
    std::int32_t recordLength;
    int pushes;
    std::int32_t grownCapacity;  // after the pushes
    int popsBelowTheStep;        // pops that leave readOffset below growStep
  };
  const std::vector<Case> cases = {
      // The 16th record did not fit into 65536 bytes: grown by need + step.
      {"a few records left behind", 4101, 20, 4101 + kStep + kStep, 15},
      // Grown twice by need + step: at the 16th record and at the 33rd.
      {"a backlog longer than what was consumed", 4097, 40, 4097 + (4097 + kStep + kStep) + kStep,
       15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextQueue queue;
    const std::string item(c.recordLength - 5, 'b');
    for (int k = 0; k < c.pushes; ++k) ASSERT_TRUE(queue.PushText(item + std::to_string(k % 10)));
    ASSERT_EQ(queue.Capacity(), c.grownCapacity);
    std::string popped;
    for (int k = 0; k < c.popsBelowTheStep; ++k) ASSERT_TRUE(queue.PopText(popped));
    EXPECT_EQ(queue.ReadOffset(), c.popsBelowTheStep * c.recordLength);  // nothing moves yet

    ASSERT_TRUE(queue.PopText(popped));  // readOffset reaches the step
    EXPECT_EQ(popped, item + std::to_string(c.popsBelowTheStep % 10));
    const std::int32_t queued = (c.pushes - c.popsBelowTheStep - 1) * c.recordLength;
    EXPECT_EQ(queue.ReadOffset(), 0);
    EXPECT_EQ(queue.WriteOffset(), queued);
    EXPECT_EQ(queue.Capacity(), queued + kStep);
    for (int k = c.popsBelowTheStep + 1; k < c.pushes; ++k) {
      ASSERT_TRUE(queue.PopText(popped));
      ASSERT_EQ(popped, item + std::to_string(k % 10));
    }
  }
}

TEST(TextQueue, SetGrowStep) {
  struct Case {
    const char* name;
    std::optional<std::int32_t> step;
    std::int32_t growStep;
    std::int32_t capacity;
    bool grown = true;  // the answer: false when the buffer could not grow
    std::int32_t capacityLimit = TextQueue::kMaxCapacity;
  };
  const std::vector<Case> cases = {
      {"floor of 1024", 100, 1024, kStep},
      {"zero", 0, 1024, kStep},
      {"negative", -5, 1024, kStep},
      {"absent", std::nullopt, kStep, kStep},
      {"smaller keeps the buffer", 4096, 4096, kStep},
      {"larger grows the buffer", 200000, 200000, 200000},
      {"larger than memory allows keeps the buffer but takes the step", 200000, 200000, kStep,
       false, 100000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextQueue queue(c.capacityLimit);
    EXPECT_EQ(queue.SetGrowStep(c.step), c.grown);
    EXPECT_EQ(queue.GrowStep(), c.growStep);
    EXPECT_EQ(queue.Capacity(), c.capacity);
    // Still usable in either case.
    std::string popped;
    ASSERT_TRUE(queue.PushText("after"));
    ASSERT_TRUE(queue.PopText(popped));
    EXPECT_EQ(popped, "after");
  }
}

TEST(TextQueue, ClearDropsEverythingAndShrinksToTheStep) {
  TextQueue queue;
  ASSERT_TRUE(queue.PushText(std::string(100000, 'c')));
  ASSERT_TRUE(queue.PushInt(1));
  ASSERT_GT(queue.Capacity(), kStep);
  queue.Clear();
  EXPECT_EQ(queue.Count(), 0);
  EXPECT_EQ(queue.Capacity(), kStep);
  EXPECT_EQ(queue.ReadOffset(), 0);
  EXPECT_EQ(queue.WriteOffset(), 0);
  std::string text;
  EXPECT_FALSE(queue.PopText(text));
  ASSERT_TRUE(queue.PushText("after"));
  ASSERT_TRUE(queue.PopText(text));
  EXPECT_EQ(text, "after");
}

// A backlog that drains shrinks the capacity by the rules while the queue
// keeps its allocation for the next one: every backlog grows as far as the
// memory limit lets it, and no further.
TEST(TextQueue, ABacklogComesBackAfterDrainingWithinTheLimit) {
  constexpr std::int32_t kLimit = 600000;
  TextQueue queue(kLimit);
  const std::string line(1000, 'b');
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    int pushed = 0;
    while (queue.PushText(line)) ++pushed;
    EXPECT_GT(pushed, 100);
    EXPECT_LE(queue.Capacity(), kLimit);
    EXPECT_GT(queue.Capacity(), kLimit / 2);
    const std::int32_t full = queue.Capacity();
    std::string popped;
    for (int n = 0; n < pushed; ++n) ASSERT_TRUE(queue.PopText(popped));
    EXPECT_EQ(popped, line);
    EXPECT_FALSE(queue.PopText(popped));
    EXPECT_LT(queue.Capacity(), full);
    if (round == 1) queue.Clear();
  }
}

// Memory the queue cannot have: pushes answer false and lose nothing queued.
TEST(TextQueue, NoRoomRefusesThePushAndKeepsTheQueue) {
  TextQueue queue(100000);
  ASSERT_TRUE(queue.PushText("kept"));
  std::string popped;
  ASSERT_TRUE(queue.PushText("consumed"));
  ASSERT_TRUE(queue.PopText(popped));
  ASSERT_TRUE(queue.PopText(popped));
  ASSERT_TRUE(queue.PushText("kept"));
  ASSERT_TRUE(queue.PushInt(7));
  const std::int32_t queued = queue.WriteOffset() - queue.ReadOffset();

  EXPECT_FALSE(queue.PushText(std::string(70000, 'd')));  // would need 135540 bytes
  EXPECT_EQ(queue.Count(), 2);
  EXPECT_EQ(queue.Capacity(), kStep);
  EXPECT_EQ(queue.ReadOffset(), 0);  // consumed space was reclaimed on the way
  EXPECT_EQ(queue.WriteOffset(), queued);
  EXPECT_FALSE(queue.SetGrowStep(200000));
  EXPECT_EQ(queue.GrowStep(), 200000);  // the step is taken even though the buffer stays
  EXPECT_EQ(queue.Capacity(), kStep);

  ASSERT_TRUE(queue.PopText(popped));
  EXPECT_EQ(popped, "kept");
  std::int32_t i = 0;
  ASSERT_TRUE(queue.PopInt(i));
  EXPECT_EQ(i, 7);
  EXPECT_TRUE(queue.PushText("room again"));
}

// Compact asked for directly, with little consumed, would have to grow the
// buffer; when it cannot, capacity still tells the real size and nothing moves
// out from under the queued items.
TEST(TextQueue, ACompactThatCannotResizeKeepsTheBuffer) {
  TextQueue queue(kStep);
  ASSERT_TRUE(queue.PushText("old"));
  ASSERT_TRUE(queue.PushText("kept"));
  std::string popped;
  ASSERT_TRUE(queue.PopText(popped));
  {
    std::lock_guard guard(queue);
    queue.Compact();
  }
  EXPECT_EQ(queue.Capacity(), kStep);
  EXPECT_EQ(queue.ReadOffset(), 0);
  EXPECT_EQ(queue.WriteOffset(), 8);
  ASSERT_TRUE(queue.PushText(std::string(kStep - 12, 'f')));  // exactly fills the buffer
  ASSERT_TRUE(queue.PopText(popped));
  EXPECT_EQ(popped, "kept");
  ASSERT_TRUE(queue.PopText(popped));
  EXPECT_EQ(popped.size(), static_cast<std::size_t>(kStep - 12));
}

TEST(TextQueue, SizesPastA32BitCapacityAreNoRoomNotOverflow) {
  TextQueue queue;
  std::lock_guard guard(queue);
  EXPECT_FALSE(queue.EnsureRoom(INT32_MAX));
  EXPECT_FALSE(queue.EnsureRoom(INT32_MAX - kStep));
  EXPECT_EQ(queue.Capacity(), kStep);
  EXPECT_TRUE(queue.PushText("still usable"));
}

TEST(TextQueue, WithoutAFirstBufferTheFirstPushAsksAgain) {
  TextQueue queue(2000);  // not even the first 65536 bytes
  EXPECT_EQ(queue.Capacity(), 0);
  EXPECT_FALSE(queue.PushText("x"));
  EXPECT_EQ(queue.Count(), 0);
  std::string text;
  EXPECT_FALSE(queue.PopText(text));
  EXPECT_TRUE(queue.SetGrowStep(1024));
  EXPECT_EQ(queue.Capacity(), 1024);
  EXPECT_TRUE(queue.PushText("x"));
  EXPECT_TRUE(queue.PopText(text));
  EXPECT_EQ(text, "x");
}

// The log's pattern: Lock, then a push that locks again, then Unlock. Nested
// locks must all be released, or the other thread below would never get in.
TEST(TextQueue, LockIsReentrantAndGroupsOperations) {
  TextQueue queue;
  queue.Lock();
  queue.Lock();
  EXPECT_TRUE(queue.PushText("one"));
  EXPECT_TRUE(queue.PushText("two"));
  queue.Unlock();
  queue.Unlock();
  std::thread other([&queue] {
    std::lock_guard guard(queue);
    EXPECT_TRUE(queue.PushText("three"));
  });
  other.join();
  std::string text;
  for (const char* expected : {"one", "two", "three"}) {
    ASSERT_TRUE(queue.PopText(text));
    EXPECT_EQ(text, expected);
  }
}

}  // namespace
}  // namespace veltrane
