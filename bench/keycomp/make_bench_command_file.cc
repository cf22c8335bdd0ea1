// Writes a text command file of about the given size for the keycomp
// benchmark: lines of the kinds people and DEFTRANS write (menu commands,
// keys, typed text, field choices, chained files, comments), drawn from a
// fixed seed so every run measures the same file.
//
//   make_bench_command_file MIB OUTPUT.LKA
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "cmdfile/text_writer.h"
#include "cmdfile/vocabulary.h"

namespace {

// Random command text is assembled here from three fixed tables plus the keywords of the cmdfile
// library. main writes a header line, then takes line after line from one Generator until the
// requested size is reached, and ends with a 0x1A byte. Each choice goes through pick and its
// single engine, so the text depends on the order of the draws as well as on the seed: an added
// draw or table entry changes what follows it.
constexpr std::string_view kWords[] = {
    "customer", "invoice", "balance", "due", "paid", "CITY", "Name", "order", "total",
    "amount",   "north",   "1004",    "12/31/89", "\"S\"", "C:\\DATA", "yes", "no", "42.50"};
constexpr std::string_view kFields[] = {"CUST_NO", "NAME", "STREET", "CITY", "BALANCE",
                                        "OPENED",  "ACTIVE", "INVOICE_DATE", "AMOUNT_DUE",
                                        "Open invoices by customer"};
constexpr std::string_view kKeys[] = {"ENTER", "ESC", "TAB", "DOWN", "UP", "PGDN",
                                      "DEL",   "BACKSPACE", "F10", "HOME", "CTRLEND"};

class Generator {
 public:
  std::string line() {
    std::string out;
    if (pick(10) == 0) {
      // The limit in the loop below is drawn again at each test, from 20 to 69, so a comment line
      // has at least 20 bytes before its CR LF.
      out = ";";
      while (out.size() < 20 + pick(50)) append_word(out, ' ');
      return out + "\r\n";
    }
    while (out.size() < 60) {
      // Sixteen equal chances set the mix: 0-4 a command, 5-8 a key, 9-11 typed text of one to
      // five words, 12-14 a field, 15 a chained file.
      const std::size_t kind = pick(16);
      if (kind < 5) {
          const auto keywords = lorvik::cmdfile::command_keywords();
          lorvik::cmdfile::append_token(out, '.', keywords[pick(keywords.size())].keyword);
      } else if (kind < 9) {
        lorvik::cmdfile::append_token(out, '.', kKeys[pick(std::size(kKeys))]);
      } else if (kind < 12) {
        std::string text;
        const std::size_t words = 1 + pick(5);
        for (std::size_t i = 0; i < words; ++i) append_word(text, i == 0 ? '\0' : ' ');
        lorvik::cmdfile::append_token(out, '"', text);
      } else if (kind < 15) {
        lorvik::cmdfile::append_token(out, '%', kFields[pick(std::size(kFields))]);
      } else {
        out += ".FCHAIN. ";
        lorvik::cmdfile::append_token(out, '#', "PART" + std::to_string(pick(100)) + ".LKC");
      }
      out.push_back(' ');
    }
    return out + "\r\n";
  }

 private:
  std::size_t pick(std::size_t n) {
    // Both bounds are inclusive, hence n - 1. n must be above 0, or the subtraction wraps to the
    // largest size_t.
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(engine_);
  }
  void append_word(std::string& out, char separator) {
    if (separator != '\0') out.push_back(separator);
    out.append(kWords[pick(std::size(kWords))]);
  }

  std::mt19937_64 engine_{19890401};
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_bench_command_file MIB OUTPUT.LKA\n");
    return 2;
  }
  // The shift turns MiB into bytes: 3 becomes 3145728.
  const unsigned long long target = std::strtoull(argv[1], nullptr, 10) << 20;
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  Generator generator;
  unsigned long long written = 0;
  const std::string head = "; keycomp benchmark input\r\n";
  std::fwrite(head.data(), 1, head.size(), out);
  written += head.size();
  // Lines are written whole, so the text passes the target by less than one line.
  while (written < target) {
    const std::string line = generator.line();
    std::fwrite(line.data(), 1, line.size(), out);
    written += line.size();
  }
  std::fputc('\x1A', out);
  if (std::fclose(out) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
