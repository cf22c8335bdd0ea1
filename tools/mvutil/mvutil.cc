#include "mvutil/mvutil.h"

#include <map>
#include <memory>
#include <optional>

#include "mervane/engine.h"
#include "recman/interface.h"
#include "mervane/status_codes.h"
#include "mervane/direct_read.h"
#include "mvutil/file_spec.h"
#include "mvutil/help_text.h"
#include "mvutil/progress.h"
#include "mvutil/salvage.h"
#include "mvutil/sequential.h"
#include "mvutil/status_text.h"
#include "platform/byte_io.h"
#include "platform/console.h"
#include "platform/dos_machine.h"
#include "platform/env.h"
#include "recman/recman.h"

namespace lorvik::mvutil {

namespace {

using recman::Caller;
using recman::PositionBlock;

// mvutil checks for the record manager on every call and always takes the
// length it reports.
constexpr recman::CallPolicy kMvutilPolicy{true, true, 0};

constexpr std::size_t kKeyBufferSize = recman::interface::kKeyBufferLength;
constexpr std::size_t kStatBufferSize = 1024;

class Failure {
 public:
  explicit Failure(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

[[noreturn]] void fail(const std::string& message) { throw Failure(message); }

std::string loaded_before(std::uint64_t n) {
  return n == 1 ? "1 record was loaded before it"
                : std::to_string(n) + " records were loaded before it";
}

// The command line, options taken out wherever they stand.
struct Options {
  std::string command;
  std::vector<std::string> operands;
  std::map<std::string, std::string> values;  // the last value of each option
  std::vector<KeySegment> segments;           // every --segment, in order
  bool variable = false;
  bool replace = false;
  bool clear = false;
  bool skip_existing = false;
  platform::Console* progress = nullptr;  // the terminal for progress lines, or none

  bool has(const std::string& name) const { return values.count(name) != 0; }
};

struct OptionRule {
  const char* name;
  bool takes_value;
  const char* commands;  // the commands it belongs to, blank-separated
};

const OptionRule kOptionRules[] = {
    {"--record-length", true, "create"}, {"--page-size", true, "create"},
    {"--variable", false, "create"},     {"--file-flags", true, "create"},
    {"--preallocate", true, "create"},   {"--segment", true, "create"},
    {"--collate", true, "create"},       {"--replace", false, "create"},
    {"--key", true, "save"},             {"--mode", true, "owner"},
    {"--clear", false, "owner"},         {"--skip-existing", false, "load"},
    {"--owner", true, "stat load save verify owner salvage"},
};

bool belongs(const OptionRule& rule, const std::string& command) {
  const std::string list = std::string(" ") + rule.commands + " ";
  return list.find(" " + command + " ") != std::string::npos;
}

constexpr const char* kCommands = "create stat load save verify owner salvage";

Options parse_options(const std::vector<std::string>& args) {
  Options o;
  o.command = args[0];
  if (!belongs(OptionRule{"", false, kCommands}, o.command)) {
    fail("unknown command " + o.command + " (mvutil with no arguments lists them)");
  }
  bool only_operands = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (only_operands || !word.starts_with("--")) {
      o.operands.push_back(word);
      continue;
    }
    if (word == "--") {
      only_operands = true;
      continue;
    }
    const OptionRule* rule = nullptr;
    for (const OptionRule& r : kOptionRules) {
      if (word == r.name) rule = &r;
    }
    if (rule == nullptr) fail("unknown option " + word);
    if (!belongs(*rule, o.command)) fail(word + " is not an option of " + o.command);
    if (!rule->takes_value) {
      if (word == "--variable") o.variable = true;
      if (word == "--replace") o.replace = true;
      if (word == "--clear") o.clear = true;
      if (word == "--skip-existing") o.skip_existing = true;
      continue;
    }
    if (i + 1 >= args.size()) fail(word + " needs a value");
    const std::string& value = args[++i];
    if (word == "--segment") {
      const std::optional<KeySegment> segment = parse_segment(value);
      if (!segment) fail("bad --segment " + value + ": give POS:LEN:FLAGS[:TYPE[:NULL]]");
      o.segments.push_back(*segment);
    }
    o.values[word] = value;
  }
  return o;
}

std::uint32_t number_option(const Options& o, const std::string& name, std::uint32_t max,
                            std::uint32_t fallback) {
  const auto it = o.values.find(name);
  if (it == o.values.end()) return fallback;
  const std::optional<std::uint32_t> n = parse_number(it->second, max);
  if (!n) fail("bad " + name + " " + it->second + ": give a number from 0 to " + std::to_string(max));
  return *n;
}

void expect_operands(const Options& o, std::size_t count, const char* what) {
  if (o.operands.size() != count) fail(o.command + " takes " + what);
}

// A name or owner name with its terminating zero, as the key and data
// buffers carry them.
std::vector<std::uint8_t> zero_terminated(const std::string& text, const char* what) {
  if (text.size() >= kKeyBufferSize) fail(std::string(what) + " is too long: " + text);
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

// One keyed file open through the record manager; closed when it goes.
class KeyedFile {
 public:
  KeyedFile(Caller& caller, std::string name) : caller_(caller), name_(std::move(name)) {}
  ~KeyedFile() {
    if (open_) close();
  }
  KeyedFile(const KeyedFile&) = delete;
  KeyedFile& operator=(const KeyedFile&) = delete;

  void open(std::int8_t mode, const std::string& owner) {
    std::vector<std::uint8_t> path = zero_terminated(name_, "the file name");
    std::vector<std::uint8_t> owner_bytes = zero_terminated(owner, "the owner name");
    std::uint16_t length = static_cast<std::uint16_t>(owner.size());
    const std::int16_t st =
        caller_.record_manager_call(recman::op::open, position_, owner_bytes, length, path, mode);
    if (st != 0) fail("cannot open " + name_ + ": " + status_text(st));
    open_ = true;
  }

  std::int16_t close() {
    std::uint16_t length = 0;
    std::array<std::uint8_t, 1> none{};
    const std::int16_t st =
        caller_.record_manager_call(recman::op::close, position_, {}, length, none, 0);
    open_ = false;
    return st;
  }

  std::int16_t call(std::int16_t operation, std::span<std::uint8_t> data, std::uint16_t& length,
                    std::span<std::uint8_t> key, std::int8_t key_number) {
    return caller_.record_manager_call(operation, position_, data, length, key, key_number);
  }

  const std::string& name() const { return name_; }

 private:
  Caller& caller_;
  std::string name_;
  PositionBlock position_{};
  bool open_ = false;
};

std::string owner_of(const Options& o) {
  const auto it = o.values.find("--owner");
  return it == o.values.end() ? std::string{} : it->second;
}

int do_create(const Options& o, Caller& caller, platform::Console&) {
  expect_operands(o, 1, "one FILE");
  if (!o.has("--record-length")) fail("create needs --record-length");
  FileSpec spec;
  spec.record_length = static_cast<std::uint16_t>(number_option(o, "--record-length", 0xFFFF, 0));
  spec.page_size = static_cast<std::uint16_t>(number_option(o, "--page-size", 0xFFFF, 4096));
  spec.file_flags = static_cast<std::uint16_t>(number_option(o, "--file-flags", 0xFFFF, 0));
  if (o.variable) spec.file_flags |= kVariableLengthFlag;
  spec.preallocate = static_cast<std::uint16_t>(number_option(o, "--preallocate", 0xFFFF, 0));
  spec.segments = o.segments;
  if (spec.segments.size() > kMaxSegments) {
    fail("a file holds at most " + std::to_string(kMaxSegments) + " segments");
  }
  if (!spec.segments.empty() && (spec.segments.back().flags & key_flag::segmented)) {
    fail("the last --segment continues its key (flag 0x10) into no other segment");
  }
  bool collated = false;
  for (const KeySegment& s : spec.segments) {
    if (s.flags & key_flag::alternate) collated = true;
  }
  if (o.has("--collate")) {
    spec.collating = parse_collating(o.values.at("--collate"));
    if (!spec.collating) fail("bad --collate " + o.values.at("--collate") + ": give upper");
    if (!collated) fail("--collate is given but no --segment has flag 0x20");
  } else if (collated) {
    fail("a --segment has flag 0x20 (collated): give --collate upper");
  }

  std::vector<std::uint8_t> bytes = encode_file_spec(spec);
  std::vector<std::uint8_t> path = zero_terminated(o.operands[0], "the file name");
  std::uint16_t length = static_cast<std::uint16_t>(bytes.size());
  PositionBlock position{};
  const std::int16_t st = caller.record_manager_call(recman::op::create, position, bytes, length,
                                                     path, o.replace ? 0 : -1);
  if (st != 0) {
    fail("cannot create " + o.operands[0] + ": " + status_text(st) +
         (st == mervane::st::file_exists ? "; give --replace to replace it" : ""));
  }
  return 0;
}

FileSpec read_spec(KeyedFile& file) {
  std::vector<std::uint8_t> bytes(kStatBufferSize);
  std::array<std::uint8_t, kKeyBufferSize> key{};
  std::uint16_t length = static_cast<std::uint16_t>(bytes.size());
  const std::int16_t st = file.call(recman::op::stat, bytes, length, key, 0);
  if (st != 0) fail("cannot read the specification of " + file.name() + ": " + status_text(st));
  std::string why;
  const std::optional<FileSpec> spec =
      decode_file_spec(std::span(bytes).first(std::min<std::size_t>(length, bytes.size())), &why);
  if (!spec) fail(file.name() + ": " + why);
  return *spec;
}

// "owner name: none", or that there is one and its access mode; never the
// name or anything made from it.
std::string owner_line(platform::Env& env, const std::string& name) {
  std::string host_path;
  mervane::OwnerSetting setting;
  std::int16_t st = mervane::st::file_not_found;
  if (env.resolve_existing(name, &host_path).is_ok()) {
    st = mervane::read_owner_setting(host_path, &setting);
  }
  if (st != 0) fail("cannot read the owner setting of " + name + ": " + status_text(st));
  if (!setting.has_owner) return "owner name: none\n";
  const bool read_without = setting.mode == 1 || setting.mode == 3;
  return "owner name: set, access mode " + std::to_string(setting.mode) +
         (read_without ? " (without it the file opens read-only)\n"
                       : " (needed for every access)\n");
}

int do_stat(const Options& o, Caller& caller, platform::Env& env, platform::Console& console) {
  expect_operands(o, 1, "one FILE");
  KeyedFile file(caller, o.operands[0]);
  file.open(recman::open_mode::read_only, owner_of(o));
  const FileSpec spec = read_spec(file);
  std::string out = format_file_spec(spec);
  out += "records: " + std::to_string(spec.records) + "\n";
  std::size_t key = 0;
  bool key_start = true;
  for (const KeySegment& s : spec.segments) {
    if (key_start) {
      out += "key " + std::to_string(key) + ": " + std::to_string(s.distinct_keys) +
             " distinct values\n";
      ++key;
    }
    key_start = (s.flags & key_flag::segmented) == 0;
  }
  out += owner_line(env, o.operands[0]);
  console.write(out);
  return 0;
}

int do_load(const Options& o, Caller& caller, platform::Env& env, platform::Console& console) {
  expect_operands(o, 2, "FILE and SEQFILE");
  const std::string& seq_name = o.operands[1];
  std::unique_ptr<platform::ReadableFile> seq_file;
  std::unique_ptr<platform::ByteReader> reader;
  std::unique_ptr<ByteSource> source;
  ProgressLine progress(o.progress, "load");
  if (seq_name == "-") {
    source = std::make_unique<ConsoleSource>(console);
  } else {
    const platform::Status s = env.open_read(seq_name, &seq_file);
    if (!s.is_ok()) fail("cannot open " + seq_name + ": " + s.to_string());
    std::uint64_t size = 0;
    if (seq_file->size(&size).is_ok()) progress.set_total(size);
    reader = std::make_unique<platform::ByteReader>(*seq_file);
    source = std::make_unique<FileSource>(*reader);
  }

  KeyedFile file(caller, o.operands[0]);
  file.open(recman::open_mode::accelerated, owner_of(o));
  SequentialReader records(*source);
  std::vector<std::uint8_t> record;
  std::array<std::uint8_t, kKeyBufferSize> key{};
  std::uint64_t loaded = 0;
  std::uint64_t skipped = 0;
  std::uint64_t bytes_read = 0;
  for (;;) {
    const SequentialReader::Result r = records.next(record);
    if (r == SequentialReader::Result::end) break;
    if (r == SequentialReader::Result::error) {
      fail(seq_name + ": " + records.message() + "; " + loaded_before(loaded));
    }
    std::uint16_t length = static_cast<std::uint16_t>(record.size());
    bytes_read += std::to_string(record.size()).size() + record.size() + 3;
    const std::int16_t st = file.call(recman::op::insert, record, length, key, 0);
    if (st == mervane::st::duplicate_key && o.skip_existing) {
      ++skipped;
      continue;
    }
    if (st != 0) {
      fail(seq_name + ": record " + std::to_string(loaded + skipped + 1) + " not inserted: " +
           status_text(st) + "; " + loaded_before(loaded));
    }
    ++loaded;
    progress.update(loaded, bytes_read);
  }
  progress.finish();
  const std::int16_t st = file.close();
  if (st != 0) fail("closing " + file.name() + ": " + status_text(st));
  console.write(std::to_string(loaded) + " records loaded" +
                (o.skip_existing ? ", " + std::to_string(skipped) +
                                       " skipped (a unique key already present)\n"
                                 : "\n"));
  return 0;
}

int do_save(const Options& o, Caller& caller, platform::Env& env, platform::Console& console) {
  expect_operands(o, 2, "FILE and SEQFILE");
  const std::int8_t key_number = static_cast<std::int8_t>(number_option(o, "--key", 127, 0));
  KeyedFile file(caller, o.operands[0]);
  file.open(recman::open_mode::read_only, owner_of(o));
  // The total for the progress line is asked before the records are read.
  ProgressLine progress(o.progress, "save");
  if (o.progress != nullptr) progress.set_total(read_spec(file).records);

  std::vector<std::uint8_t> record(kMaxRecordLength);
  std::array<std::uint8_t, kKeyBufferSize> key{};
  std::uint16_t length = static_cast<std::uint16_t>(record.size());
  std::int16_t st = file.call(recman::op::get_first, record, length, key, key_number);
  if (st != 0 && st != recman::status::end_of_file) {
    fail("cannot read " + file.name() + " along key " + std::to_string(key_number) + ": " +
         status_text(st));
  }

  // The output is made only once the keyed file answers.
  const std::string& seq_name = o.operands[1];
  const bool to_console = seq_name == "-";
  std::unique_ptr<platform::WritableFile> seq_file;
  std::unique_ptr<platform::ByteWriter> writer;
  std::unique_ptr<ByteSink> sink;
  if (to_console) {
    sink = std::make_unique<ConsoleSink>(console);
  } else {
    const platform::Status s = env.create(seq_name, &seq_file);
    if (!s.is_ok()) fail("cannot create " + seq_name + ": " + s.to_string());
    writer = std::make_unique<platform::ByteWriter>(*seq_file);
    sink = std::make_unique<FileSink>(*writer);
  }
  auto abandon = [&](const std::string& message) {
    if (writer) {
      writer->finish();
      env.remove(seq_name);
    }
    fail(message);
  };

  std::uint64_t saved = 0;
  while (st == 0) {
    write_sequential_record(*sink, std::span(record).first(std::min<std::size_t>(length, record.size())));
    ++saved;
    progress.update(saved, saved);
    if (writer && !writer->ok()) abandon("cannot write " + seq_name + ": " + writer->status().to_string());
    length = static_cast<std::uint16_t>(record.size());
    st = file.call(recman::op::get_next, record, length, key, key_number);
  }
  progress.finish();
  if (st != recman::status::end_of_file) {
    abandon("reading " + file.name() + " after " + std::to_string(saved) + " records: " +
            status_text(st));
  }
  if (writer) {
    const platform::Status s = writer->finish();
    if (!s.is_ok()) abandon("cannot write " + seq_name + ": " + s.to_string());
    console.write(std::to_string(saved) + " records saved\n");
  }
  return 0;
}

int do_verify(const Options& o, Caller& caller, platform::Console& console) {
  expect_operands(o, 1, "one FILE");
  KeyedFile file(caller, o.operands[0]);
  file.open(recman::open_mode::read_only, owner_of(o));
  std::array<std::uint8_t, kKeyBufferSize> key{};
  std::array<std::uint8_t, 1024> text{};
  std::uint16_t length = static_cast<std::uint16_t>(text.size());
  ProgressLine progress(o.progress, "verify");
  if (o.progress != nullptr) progress.show("checking " + std::to_string(read_spec(file).records) + " records");
  const std::int16_t st = file.call(recman::op::verify, text, length, key, 0);
  progress.finish();
  if (st != 0) {
    const std::size_t shown = std::min<std::size_t>(length, text.size());
    fail(file.name() + " is not sound: " + status_text(st) +
         (shown != 0 ? ": " + std::string(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(shown)) : ""));
  }
  const FileSpec spec = read_spec(file);
  console.write(file.name() + ": sound, " + std::to_string(spec.records) +
                (spec.records == 1 ? " record\n" : " records\n"));
  return 0;
}

int do_owner(const Options& o, Caller& caller) {
  if (o.clear) {
    expect_operands(o, 1, "FILE and --clear, or FILE and NAME");
    if (o.has("--mode")) fail("--mode does not go with --clear");
  } else {
    expect_operands(o, 2, "FILE and NAME, or FILE and --clear");
  }
  const std::int8_t mode = static_cast<std::int8_t>(number_option(o, "--mode", 3, 0));
  KeyedFile file(caller, o.operands[0]);
  file.open(recman::open_mode::normal, owner_of(o));
  std::int16_t st;
  if (o.clear) {
    std::array<std::uint8_t, 1> none{};
    std::uint16_t length = 0;
    st = file.call(recman::op::clear_owner, {}, length, none, 0);
  } else {
    std::vector<std::uint8_t> data = zero_terminated(o.operands[1], "the owner name");
    std::vector<std::uint8_t> key = data;
    std::uint16_t length = static_cast<std::uint16_t>(o.operands[1].size());
    st = file.call(recman::op::set_owner, data, length, key, mode);
  }
  if (st != 0) {
    fail(std::string(o.clear ? "cannot clear the owner of " : "cannot set the owner of ") +
         file.name() + ": " + status_text(st));
  }
  st = file.close();
  if (st != 0) fail("closing " + file.name() + ": " + status_text(st));
  return 0;
}

}  // namespace

int run_mvutil(const std::vector<std::string>& args, platform::Env& env,
               platform::Console& console, platform::DosMachine& machine,
               platform::Console* progress_terminal) {
  if (args.empty()) {
    console.write(usage_text());
    return 1;
  }
  if (const std::optional<int> status = answer_help_or_version(args, console)) return *status;
  try {
    Options o = parse_options(args);
    o.progress = progress_terminal;
    Caller caller(kMvutilPolicy, machine);
    if (o.command == "create") return do_create(o, caller, console);
    if (o.command == "stat") return do_stat(o, caller, env, console);
    if (o.command == "load") return do_load(o, caller, env, console);
    if (o.command == "save") return do_save(o, caller, env, console);
    if (o.command == "verify") return do_verify(o, caller, console);
    if (o.command == "salvage") {
      expect_operands(o, 2, "FILE and SEQFILE");
      return run_salvage({o.operands[0], o.operands[1], owner_of(o)}, env, console, console,
                         o.progress);
    }
    return do_owner(o, caller);
  } catch (const Failure& f) {
    console.write("mvutil: " + f.message() + "\n");
    return 1;
  }
}

}  // namespace lorvik::mvutil
