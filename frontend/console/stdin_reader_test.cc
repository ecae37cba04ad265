/*
 * Checks the line splitting alone on chunks held in memory, then the threaded reader on a real
 * pipe. The first part goes through split(), which feeds the chunks in order and then finishes.
 * The second waits on a condition variable, because its lines arrive on the reader's thread.
 */
#include "frontend/console/stdin_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace bb::console {
namespace {

std::vector<std::string> split(const std::vector<std::string>& chunks) {
  std::vector<std::string> lines;
  LineSplitter splitter([&](std::string line) { lines.push_back(std::move(line)); });
  for (const std::string& chunk : chunks) splitter.feed(chunk);
  splitter.finish();
  return lines;
}

TEST(LineSplitter, LinesAcrossChunksWithoutBlanks) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
  };
  // Each case pairs the chunks with the lines expected from them. The second one cuts inside a
  // member and between "\r" and "\n", so it fails if the splitter handles each chunk by itself.
  const Case cases[] = {
      {{"{\"a\":1}\n{\"b\":2}\n"}, {"{\"a\":1}", "{\"b\":2}"}},
      {{"{\"a\"", ":1}\r", "\n{\"b\"", ":2}"}, {"{\"a\":1}", "{\"b\":2}"}},
      {{"\n  \n\t\r\n\r\n", "x\n"}, {"x"}},
      {{"last line without a line feed"}, {"last line without a line feed"}},
      {{"only a CR at the end is removed\r\r\n"}, {"only a CR at the end is removed\r"}},
      {{"  padded  \n"}, {"  padded  "}},
      {{""}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split(c.chunks), c.lines) << ::testing::PrintToString(c.chunks);
  }
}

TEST(LineReader, ReadsADescriptorUntilItsEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> lines;
  start_line_reader(fds[0], [&](std::string line) {
    std::lock_guard lock(mutex);
    lines.push_back(std::move(line));
    changed.notify_all();
  });
  std::string input = "first\r\n\nsecond";
  ASSERT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  // Closing the write end gives the reader its end of input; without it "second", which has no
  // line feed, would never be delivered and the wait would time out.
  close(fds[1]);
  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return lines.size() == 2; }));
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second"}));
  // The reader thread has finished with the descriptor once it delivered the last line.
  lock.unlock();
  close(fds[0]);
}

}  // namespace
}  // namespace bb::console
