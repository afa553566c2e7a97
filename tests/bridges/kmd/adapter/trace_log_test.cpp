// The driver's own trace: file route by level and flags, the buffer-full
// flush order, line limits, and the provider route by IRQL.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "adapter/trace_log.h"
#include "base/registry_store.h"
#include "ntos_control.h"
#include "ztgm_os_fixture.h"

namespace {

using namespace ztgm_test;

const char kLog[] = "C:\\Windows\\System32\\ZtTracing\\TraceLog.txt";

// Several tests end with tracing still on. TearDown stops it before the base fixture goes down, so
// no mode or open log carries over into the next test.
class TraceLogTest : public OsLayerTest {
 protected:
  void TearDown() override {
    ZtgmStopTracing();
    OsLayerTest::TearDown();
  }
  // Only writes the registry values; a test must call ZtgmInitTracing afterwards for them to take
  // effect. In these tests manager 1 selects the provider route and 2 the file route.
  void configure(uint32_t manager, uint32_t level, uint32_t flags) {
    ztplat::regSetDword(kAdapterKey, "TracingManager", manager);
    ztplat::regSetDword(kAdapterKey, "TracingLevel", level);
    ztplat::regSetDword(kAdapterKey, "TracingFlags", flags);
  }
};

TEST_F(TraceLogTest, FileRouteWritesOnlyLevelsUpToTracingLevel) {
  struct Case {
    uint32_t tracingLevel;
    std::vector<std::string> expected;
  } cases[] = {{0, {"L0"}}, {1, {"L0", "L1"}}, {3, {"L0", "L1", "L2", "L3"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tracingLevel);
    // With write-through each line is in the file as soon as the print returns, so the test can
    // read the log without a flush.
    configure(2, c.tracingLevel, ZTGM_TRACE_FLAG_WRITE_THROUGH);
    ZtgmInitTracing(adapter);
    ASSERT_EQ(ZtgmTraceMode(), ZTGM_TRACE_MODE_FILE);
    for (int level = 0; level <= 3; ++level) ZtgmTracePrint(level, "L%d\n", level);
    const std::string text = readFile(kLog);
    // The message ends in its own line feed and the logger adds CR LF after it, which gives the
    // sequence "\n\r\n" here and in the lines below.
    EXPECT_NE(text.find(std::string(111, '-') + "\n\r\n"), std::string::npos) << "the banner is level 0";
    EXPECT_NE(text.find("A new tracing begin from "), std::string::npos);
    for (int level = 0; level <= 3; ++level) {
      const std::string line = "L" + std::to_string(level) + "\n\r\n";
      // Only the size of the expected list counts: tracing level 1 lists two strings, so levels 0
      // and 1 must appear and 2 and 3 must not.
      const bool want = level < static_cast<int>(c.expected.size());
      EXPECT_EQ(text.find(line) != std::string::npos, want) << line;
    }
    ZtgmStopTracing();
  }
}

TEST_F(TraceLogTest, AppendFlagKeepsTheOldLogAndClearFlagStartsEmpty) {
  struct Case {
    uint32_t flags;
    bool keeps;
  } cases[] = {{ZTGM_TRACE_FLAG_WRITE_THROUGH | ZTGM_TRACE_FLAG_APPEND, true}, {ZTGM_TRACE_FLAG_WRITE_THROUGH, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // The old text has to be in place before ZtgmInitTracing, because the choice between keeping
    // and clearing it is made when the log is opened.
    writeFile(kLog, "old contents\n");
    configure(2, 0, c.flags);
    ZtgmInitTracing(adapter);
    ZtgmTracePrint(0, "new\n");
    const std::string text = readFile(kLog);
    // rfind with position 0 can match only at the very start, so this asks whether the log begins
    // with the old text.
    EXPECT_EQ(text.rfind("old contents\n", 0) == 0, c.keeps);
    EXPECT_NE(text.find("new\n\r\n"), std::string::npos);
    ZtgmStopTracing();
  }
}

// "TraceLog.txt" is never opened through a link, even one that stays in
// the sandbox: the file the link names keeps its contents.
TEST_F(TraceLogTest, TheLogIsNotOpenedThroughALink) {
  writeFile("C:\\Windows\\System32\\other.txt", "keep\n");
  writeFile(kLog, "");
  // create_symlink fails when the name is already taken, so the plain log file is removed first.
  std::filesystem::remove(hostPath(kLog));
  std::filesystem::create_symlink(hostPath("C:\\Windows\\System32\\other.txt"), hostPath(kLog));
  configure(2, 0, ZTGM_TRACE_FLAG_WRITE_THROUGH);
  ZtgmInitTracing(adapter);
  ZtgmTracePrint(0, "new\n");
  ZtgmStopTracing();
  EXPECT_EQ(readFile("C:\\Windows\\System32\\other.txt"), "keep\n");
}

TEST_F(TraceLogTest, LineIsCutAt255CharactersWithCrLfOnlyWhereItFits) {
  configure(2, 0, ZTGM_TRACE_FLAG_WRITE_THROUGH);
  ZtgmInitTracing(adapter);
  // The banner is already in the log; its size is the offset from which the three test lines are
  // compared.
  const std::string before = readFile(kLog);
  const std::string full(255, 'x'), almost(254, 'y'), longer(400, 'z');
  ZtgmTracePrint(0, "%s", full.c_str());
  ZtgmTracePrint(0, "%s", almost.c_str());
  ZtgmTracePrint(0, "%s", longer.c_str());
  const std::string added = readFile(kLog).substr(before.size());
  // The limit covers text and line end together. 255 characters leave no room for either, 254
  // leave room for the CR alone, and 400 are cut to 255 with no line end.
  EXPECT_EQ(added, full + almost + "\r" + std::string(255, 'z'));
}

TEST_F(TraceLogTest, BufferedMessagesReachTheFileOnFlushOrWhenTheBufferFills) {
  // Without the write-through flag, messages gather in memory, and even the banner stays out of
  // the file until a flush.
  configure(2, 0, 0);
  ZtgmInitTracing(adapter);
  const std::string banner = readFile(kLog);
  EXPECT_TRUE(banner.empty()) << "collected, not yet written";
  EXPECT_GT(ZtgmTraceCollectedBytes(), 0u);
  ZtgmFlushTraceLog();
  EXPECT_EQ(ZtgmTraceCollectedBytes(), 0u);
  const size_t afterFlush = readFile(kLog).size();
  EXPECT_GT(afterFlush, 0u);

  // 200-character lines (202 bytes with CR LF) until the 1 MB buffer is full.
  const std::string body(199, 'm');
  // Counts the whole lines that fit while one byte of the buffer stays unused. With 1,048,576
  // bytes that is 1,048,575 / 202 = 5190 lines, or 1,048,380 bytes, and the 195 left over cannot
  // take another line.
  const uint32_t perBuffer = (ZTGM_TRACE_BUFFER_BYTES - 1) / 202;
  // One leading letter plus 199 times 'm' makes 200 characters. The letter changes from line to
  // line.
  for (uint32_t n = 0; n < perBuffer; ++n) ZtgmTracePrint(0, "%c%s", 'a' + n % 26, body.c_str());
  EXPECT_EQ(readFile(kLog).size(), afterFlush) << "still collected";
  // "overflow-" has 9 characters, so 191 more give the same 200, or 202 with CR LF.
  const std::string overflow = "overflow-" + std::string(191, 'o');  // 202 bytes do not fit any more
  ZtgmTracePrint(0, "%s", overflow.c_str());
  const std::string text = readFile(kLog);
  // The line that does not fit forces out the full buffer but is not part of that write, so the
  // file grows by exactly perBuffer lines.
  ASSERT_EQ(text.size(), afterFlush + perBuffer * 202) << "the collected bytes are written first";
  EXPECT_EQ(text.find("overflow-"), std::string::npos) << "the line that did not fit starts the new buffer";
  EXPECT_EQ(ZtgmTraceCollectedBytes(), 202u);
  ZtgmFlushTraceLog();
  // Everything past the earlier size must be the held line alone, which shows that nothing was
  // lost or written twice.
  EXPECT_EQ(readFile(kLog).substr(text.size()), overflow + "\r\n");
}

TEST_F(TraceLogTest, RaisedIrqlMessagesAreDroppedOnTheFileRoute) {
  // Tracing level 3 and write-through rule out the level filter and buffering as reasons for the
  // missing line; only the IRQL is left.
  configure(2, 3, ZTGM_TRACE_FLAG_WRITE_THROUGH);
  ZtgmInitTracing(adapter);
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  ZtgmTracePrint(0, "raised\n");
  KeLowerIrql(old);
  EXPECT_EQ(readFile(kLog).find("raised"), std::string::npos);
  // The message must be dropped before any call that is not allowed at DISPATCH_LEVEL, since such
  // a call would be counted here.
  EXPECT_EQ(ztplat::ntosViolationCount(), 0u);
}

TEST_F(TraceLogTest, NoModeOrFailedSetUpWritesNothing) {
  struct Case {
    int manager;  // -1: value absent
    bool systemRoot;
  } cases[] = {{-1, true}, {0, true}, {7, true}, {2, false}};
  // The cases are an absent value, zero, an unknown number, and a valid file route without
  // SystemRoot. All must end in mode NONE.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manager);
    // Clears the settings of the previous case as well as SystemRoot; otherwise the absent value
    // and the missing root would not be tested.
    ztplat::regReset();
    if (c.systemRoot) {
      ztplat::regSetString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot",
                           "C:\\Windows");
    }
    if (c.manager >= 0) configure(c.manager, 3, ZTGM_TRACE_FLAG_WRITE_THROUGH);
    ZtgmInitTracing(adapter);
    ZtgmTracePrint(0, "x\n");
    EXPECT_EQ(ZtgmTraceMode(), ZTGM_TRACE_MODE_NONE);
    EXPECT_TRUE(readFile(kLog).empty());
    EXPECT_EQ(ztplat::ntosPoolBlocks(ZTGM_POOL_TAG), 0u) << "a failed set-up frees its buffers";
    ZtgmStopTracing();
  }
}

// The provider route: passive-level messages as 10 under flag 0x8, raised
// ones as 11 under flag 0x10, each filtered by the controller's level.
struct Captured {
  std::vector<ZtgmWppMessage> messages;
  std::vector<std::string> texts;
};
void capture(PVOID context, const ZtgmWppMessage* m) {
  auto* c = static_cast<Captured*>(context);
  c->messages.push_back(*m);
  // Copying the message keeps only its Text pointer, so the characters are copied here while the
  // call runs. A null text adds an empty string, so both vectors keep the same indexes.
  c->texts.push_back(m->Text ? m->Text : "");
}

TEST_F(TraceLogTest, ProviderRouteChoosesTheMessageByIrqlAndFiltersByLevel) {
  configure(1, 0, 0);
  ZtgmInitTracing(adapter);
  ASSERT_EQ(ZtgmTraceMode(), ZTGM_TRACE_MODE_PROVIDER);
  Captured got;
  // Enable level 4 lets trace levels 0 and 2 through but not 3, which needs 5.
  ZtgmWppController controller{capture, &got, ZTGM_WPP_FLAG_TEXT | ZTGM_WPP_FLAG_TEXT_RAISED, 4};
  ZtgmWppAttachController(&controller);
  ZtgmTracePrint(0, "passive %d\n", 1);
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  ZtgmTracePrint(2, "raised\n");
  KeLowerIrql(old);
  ZtgmTracePrint(3, "verbose\n");  // needs enable level 5
  ZtgmDebugPrint(2, "debug\n");
  // Detaching comes before the first ASSERT below, so an early return cannot leave the provider
  // with pointers to these locals.
  ZtgmWppAttachController(nullptr);
  ZtgmDebugPrint(0, "idle\n");
  // The three are the passive, raised and debug messages. "verbose" fails the level filter and
  // "idle" comes after the detach.
  ASSERT_EQ(got.messages.size(), 3u);
  EXPECT_EQ(got.messages[0].MessageNumber, 10u);
  EXPECT_EQ(got.texts[0], "passive 1\n");
  // "passive 1\n" is 10 characters, and the count includes the terminating null.
  EXPECT_EQ(got.messages[0].TextBytes, 11u);
  EXPECT_EQ(got.messages[0].MessageFlags, 43u);
  EXPECT_EQ(got.messages[1].MessageNumber, 11u);
  EXPECT_EQ(got.messages[1].Flag, ZTGM_WPP_FLAG_TEXT_RAISED);
  EXPECT_EQ(got.texts[2], "debug\n");
}

TEST_F(TraceLogTest, TimeStampsSplitMicrosecondsSinceStart) {
  configure(1, 0, 0);
  ZtgmInitTracing(adapter);
  Captured got;
  // Interrupt and flip are enabled but the DPC flag is not, so four calls below yield three
  // messages.
  ZtgmWppController controller{capture, &got, ZTGM_WPP_FLAG_INTERRUPT | ZTGM_WPP_FLAG_FLIP, 2};
  ZtgmWppAttachController(&controller);
  ztplat::ntosAdvanceClock(2345);
  ZtgmTraceInterruptTime(0x77, 2);
  ZtgmTraceDpcTime();  // flag 0x2 not enabled
  ZtgmTraceFlipTime(TRUE);
  ZtgmTraceFlipTime(FALSE);
  ZtgmWppAttachController(nullptr);
  ASSERT_EQ(got.messages.size(), 3u);
  const ZtgmWppMessage& m = got.messages[0];
  EXPECT_EQ(m.MessageNumber, 12u);
  // 2345 microseconds split into 2 whole thousands and a remainder of 345. The two call arguments
  // follow in reverse order, 2 and then 0x77.
  EXPECT_EQ(m.Numbers[0], 2u);
  EXPECT_EQ(m.Numbers[1], 345u);
  EXPECT_EQ(m.Numbers[3], 2u);
  EXPECT_EQ(m.Numbers[4], 0x77u);
  // The flip argument picks the message number: TRUE gives 14 and FALSE gives 15.
  EXPECT_EQ(got.messages[1].MessageNumber, 14u);
  EXPECT_EQ(got.messages[2].MessageNumber, 15u);
}

}  // namespace
