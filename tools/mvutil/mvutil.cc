#include "mvutil/mvutil.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "mervane/direct_read.h"
#include "mervane/engine.h"
#include "mvutil/file_spec.h"
#include "mvutil/help_text.h"
#include "mvutil/insert_batch.h"
#include "mvutil/options.h"
#include "mvutil/output_file.h"
#include "mvutil/progress.h"
#include "mvutil/salvage.h"
#include "mvutil/sequential.h"
#include "mvutil/status_text.h"
#include "platform/byte_io.h"
#include "platform/console.h"
#include "platform/dos_machine.h"
#include "platform/env.h"
#include "recman/keyed_file.h"
#include "recman/recman.h"
#include "recman/status.h"

namespace lorvik::mvutil {

namespace {

using recman::Caller;
using recman::KeyedFile;
using recman::Status;

// mvutil checks for the record manager on every call and always takes the
// length it reports.
constexpr recman::CallPolicy kMvutilPolicy{true, true, 0};

// Room for one stat answer, used wherever stat is called; just the part up to the reported length
// is decoded.
constexpr std::size_t kStatBufferSize = 1024;

// What every command works with: the files, the two consoles (records and
// results on `out`, diagnostics on `err`), the record manager and the
// terminal for progress lines (or none).
struct Tool {
  // The references are borrowed from run_mvutil's arguments and must outlive the Tool.
  platform::Env& env;
  platform::Console& out;
  platform::Console& err;
  Caller caller;
  // Null when no progress is to be drawn; do_verify tests it to spare itself a stat call.
  platform::Console* progress_terminal;
  // The progress line of the command running, if it draws one.
  std::optional<ProgressLine> progress;

  // Starts the command's progress line (drawn only on a terminal).
  ProgressLine& start_progress(const std::string& what) {
    // emplace replaces an earlier line. The reference points into this Tool and ends with the next
    // start or with the reset in run_mvutil.
    progress.emplace(progress_terminal, what);
    return *progress;
  }

  // One diagnostic line, on a line of its own; the exit status of a failed
  // command.
  int fail(const std::string& message) {
    // The progress line is ended before the message is written. This can be a second finish, as
    // when do_load has finished its line and the close then fails.
    if (progress) progress->finish();
    err.write("mvutil: " + message + "\n");
    return 1;
  }
};

// Gives the message back instead of printing it; `what` completes the sentence, as in "load takes
// FILE and SEQFILE".
std::optional<std::string> operand_error(const Options& o, std::size_t count, const char* what) {
  if (o.operands.size() == count) return std::nullopt;
  return o.command + " takes " + what;
}

// An owner name a program can pass: at most 8 characters.  The name itself
// is a password and is never shown.
bool owner_fits(const std::string& owner) { return owner.size() <= recman::kMaxOwnerLength; }
const char kOwnerTooLong[] = "an owner name has at most 8 characters";

// Opens `file`; false after a message.
bool open_file(Tool& t, KeyedFile& file, const std::string& name, std::int8_t mode,
               const std::string& owner) {
  // Checked before the record manager sees the name. The added "(--owner)" tells this case from
  // do_owner's new name, which uses the same sentence without it.
  if (!owner_fits(owner)) {
    t.fail(std::string(kOwnerTooLong) + " (--owner)");
    return false;
  }
  const Status st = file.open(name, owner, mode);
  if (!st.ok()) {
    t.fail("cannot open " + name + ": " + status_text(st));
    return false;
  }
  return true;
}

// The specification and counts of an open file; nullopt after a message.
std::optional<FileSpec> read_spec(Tool& t, KeyedFile& file, const std::string& name) {
  // stat fills the buffer and sets `length`; first(length) below needs that length to lie within
  // the buffer.
  std::vector<std::uint8_t> bytes(kStatBufferSize);
  std::uint16_t length = 0;
  const Status st = file.stat(bytes, length);
  if (!st.ok()) {
    t.fail("cannot read the specification of " + name + ": " + status_text(st));
    return std::nullopt;
  }
  std::string why;
  std::optional<FileSpec> spec = decode_file_spec(std::span(bytes).first(length), &why);
  // Either failure has been reported by the time nullopt is returned, so callers just return 1.
  if (!spec) t.fail(name + ": " + why);
  return spec;
}

// "the file holds N records", as stat of a fresh open answers it, or what
// kept it from being counted.
std::string records_held(Tool& t, const std::string& name, const std::string& owner) {
  // A KeyedFile of its own, opened read-only, so do_load closes its file before coming here.
  // Nothing is printed: the result is a phrase for the caller's message, and a failure to open,
  // stat or decode ends up inside it as the reason.
  KeyedFile file(t.caller);
  const Status st = file.open(name, owner, recman::open_mode::read_only);
  std::string why = st.ok() ? std::string() : status_text(st);
  if (st.ok()) {
    std::vector<std::uint8_t> bytes(kStatBufferSize);
    std::uint16_t length = 0;
    const Status stat = file.stat(bytes, length);
    if (stat.ok()) {
      const std::optional<FileSpec> spec = decode_file_spec(std::span(bytes).first(length), &why);
      if (spec) {
        const std::uint32_t n = spec->records;
        return n == 1 ? "the file holds 1 record"
                      : "the file holds " + std::to_string(n) + " records";
      }
    } else {
      why = status_text(stat);
    }
  }
  return "the records it holds cannot be counted (" + why + ")";
}

// "owner name: none", or that there is one and its access mode; never the
// name or anything made from it.  Read beside the engine, while the file is
// open through it; nullopt after a message.
// The owner setting of the keyed file `name`, read beside the engine.
Status read_owner_setting_of(Tool& t, const std::string& name, mervane::OwnerSetting* setting) {
  std::string host_path;
  // (A keyed file on the server has no host file: its path is where one
  // would be made.)
  if (!t.env.resolve_existing(name, &host_path).is_ok() &&
      !t.env.resolve_for_create(name, &host_path).is_ok()) {
    return recman::status::file_not_found;
  }
  return Status(mervane::read_owner_setting(host_path, setting));
}

std::optional<std::string> owner_line(Tool& t, const std::string& name) {
  mervane::OwnerSetting setting;
  const Status st = read_owner_setting_of(t, name, &setting);
  if (!st.ok()) {
    t.fail("cannot read the owner setting of " + name + ": " + status_text(st));
    return std::nullopt;
  }
  if (!setting.has_owner) return "owner name: none\n";
  const bool read_without = setting.mode == 1 || setting.mode == 3;
  return "owner name: set, access mode " + std::to_string(setting.mode) +
         (read_without ? " (without it the file opens read-only)\n" : " (needed for every access)\n");
}

// Why a write was refused: the status, and for a file that opened read-only
// because no owner name was given, that it has one (a file upgraded or made
// by the programs carries the build's owner name).
std::string write_refusal(Tool& t, const std::string& name, const std::string& owner,
                          Status st) {
  std::string why = status_text(st);
  if (st != recman::status::read_only || !owner.empty()) return why;
  mervane::OwnerSetting setting;
  if (read_owner_setting_of(t, name, &setting).ok() && setting.has_owner) {
    why += "; " + name + " has an owner name: give it with --owner";
  }
  return why;
}

// The first segment of each key.
std::vector<const KeySegment*> key_starts(const FileSpec& spec) {
  // The index in the result is the key number. Flags 0x10, 0, 0 make two keys, starting at
  // segments 0 and 2, since the first segment continues into the second. The pointers lead into
  // spec.segments, so the specification must stay alive and unchanged while they are used.
  std::vector<const KeySegment*> starts;
  bool key_start = true;
  for (const KeySegment& s : spec.segments) {
    if (key_start) starts.push_back(&s);
    key_start = (s.flags & key_flag::segmented) == 0;
  }
  return starts;
}

// Everything that can be checked from the options is checked before create is called, so a bad
// option leaves an existing file alone even with --replace.
int do_create(const Options& o, Tool& t) {
  if (auto e = operand_error(o, 1, "one FILE")) return t.fail(*e);
  if (!o.has("--record-length")) return t.fail("create needs --record-length");
  std::string error;
  const auto record_length = number_option(o, "--record-length", 0xFFFF, 0, &error);
  const auto page_size = number_option(o, "--page-size", 0xFFFF, 4096, &error);
  const auto file_flags = number_option(o, "--file-flags", 0xFFFF, 0, &error);
  const auto preallocate = number_option(o, "--preallocate", 0xFFFF, 0, &error);
  // The four numbers share one error string and are tested together; the casts below rely on the
  // 0xFFFF limit given to each.
  if (!record_length || !page_size || !file_flags || !preallocate) return t.fail(error);
  FileSpec spec;
  spec.record_length = static_cast<std::uint16_t>(*record_length);
  spec.page_size = static_cast<std::uint16_t>(*page_size);
  spec.file_flags = static_cast<std::uint16_t>(*file_flags);
  // Added to the number from --file-flags, so --variable works with or without that option.
  if (o.variable) spec.file_flags |= kVariableLengthFlag;
  spec.preallocate = static_cast<std::uint16_t>(*preallocate);
  spec.segments = o.segments;
  if (spec.segments.size() > kMaxSegments) {
    return t.fail("a file holds at most " + std::to_string(kMaxSegments) + " segments");
  }
  // The empty test comes first because back() needs an element.
  if (!spec.segments.empty() && (spec.segments.back().flags & key_flag::segmented)) {
    return t.fail("the last --segment continues its key (flag 0x10) into no other segment");
  }
  // The flag and the option must come together: a sequence no segment uses is refused, and so is a
  // collated segment without a sequence.
  const bool collated = std::any_of(spec.segments.begin(), spec.segments.end(),
                                    [](const KeySegment& s) { return s.flags & key_flag::alternate; });
  if (o.has("--collate")) {
    spec.collating = parse_collating(o.values.at("--collate"));
    if (!spec.collating) return t.fail("bad --collate " + o.values.at("--collate") + ": give upper");
    if (!collated) return t.fail("--collate is given but no --segment has flag 0x20");
  } else if (collated) {
    return t.fail("a --segment has flag 0x20 (collated): give --collate upper");
  }

  const std::vector<std::uint8_t> bytes = encode_file_spec(spec);
  // The last argument is 0 with --replace and -1 without it; a file_exists answer adds the hint
  // about --replace.
  const Status st = KeyedFile::create(t.caller, o.operands[0], bytes, o.replace ? 0 : -1);
  if (!st.ok()) {
    return t.fail("cannot create " + o.operands[0] + ": " + status_text(st) +
                  (st == recman::status::file_exists ? "; give --replace to replace it" : ""));
  }
  return 0;
}

int do_stat(const Options& o, Tool& t) {
  if (auto e = operand_error(o, 1, "one FILE")) return t.fail(*e);
  const std::string& name = o.operands[0];
  KeyedFile file(t.caller);
  if (!open_file(t, file, name, recman::open_mode::read_only, o.owner())) return 1;
  const std::optional<FileSpec> spec = read_spec(t, file, name);
  if (!spec) return 1;
  // The whole report is gathered in `text` and written once the owner line is known, so a failure
  // on the way leaves no half report on the standard output.
  std::string text = format_file_spec(*spec);
  text += "records: " + std::to_string(spec->records) + "\n";
  const std::vector<const KeySegment*> keys = key_starts(*spec);
  // Keys are numbered from 0, as save's --key expects; the count of a key is taken from its first
  // segment.
  for (std::size_t k = 0; k < keys.size(); ++k) {
    text += "key " + std::to_string(k) + ": " + std::to_string(keys[k]->distinct_keys) +
            " distinct values\n";
  }
  const std::optional<std::string> owner = owner_line(t, name);
  if (!owner) return 1;
  t.out.write(text + *owner);
  return 0;
}

int do_load(const Options& o, Tool& t) {
  if (auto e = operand_error(o, 2, "FILE and SEQFILE")) return t.fail(*e);
  const std::string& name = o.operands[0];
  const std::string& seq_name = o.operands[1];
  std::unique_ptr<platform::ReadableFile> seq_file;
  std::unique_ptr<platform::ByteReader> reader;
  std::unique_ptr<ByteSource> source;
  ProgressLine& progress = t.start_progress("load");
  if (seq_name == "-") {
    source = std::make_unique<ConsoleSource>(t.out);
  } else {
    if (auto refused = reaches_keyed_file(t.env, name, seq_name)) return t.fail(*refused);
    const platform::Status s = t.env.open_read(seq_name, &seq_file);
    if (!s.is_ok()) return t.fail("cannot open " + seq_name + ": " + s.to_string());
    std::uint64_t size = 0;
    if (seq_file->size(&size).is_ok()) progress.set_total(size);
    reader = std::make_unique<platform::ByteReader>(*seq_file);
    source = std::make_unique<FileSource>(*reader);
  }

  KeyedFile file(t.caller);
  if (!open_file(t, file, name, recman::open_mode::accelerated, o.owner())) return 1;
  // A load that stops tells what the file holds then, read back from it: a
  // failure of the disk takes the inserts of the batch not yet committed
  // with it, so a count of inserts made would say more than is there.
  const auto stop = [&](const std::string& why) {
    file.close();
    return t.fail(why + "; " + records_held(t, name, o.owner()));
  };
  SequentialReader records(*source);
  std::vector<std::uint8_t> record;
  std::uint64_t loaded = 0;
  std::uint64_t skipped = 0;     // with --skip-existing: unique keys already there
  std::uint64_t bytes_read = 0;  // how far into SEQFILE, for the progress line
  // A refused record: skipped, or the end of the load (its exit status).
  const auto refused = [&](Status st) -> std::optional<int> {
    if (st == recman::status::duplicate_key && o.skip_existing) {
      ++skipped;
      return std::nullopt;
    }
    return stop(seq_name + ": record " + std::to_string(loaded + skipped + 1) +
                " not inserted: " + write_refusal(t, name, o.owner(), st));
  };
  // The records read go to the record manager many in one request, in the
  // order read, each answered as its own insert would be.
  InsertBatch batch;
  const auto send = [&]() -> std::optional<int> {
    for (std::size_t at = 0; at < batch.size();) {
      std::size_t inserted = 0;
      const Status st = batch.send(file, at, &inserted);
      loaded += inserted;
      at += inserted;
      if (st.ok() && inserted == 0) return stop(name + ": the record manager took no record");
      if (st.ok()) continue;
      if (auto end = refused(st)) return end;
      ++at;
    }
    batch.clear();
    progress.update(loaded, bytes_read);
    return std::nullopt;
  };
  for (;;) {
    const SequentialReader::Result r = records.next(record);
    if (r != SequentialReader::Result::record) {
      if (auto end = send()) return *end;
      if (r == SequentialReader::Result::end) break;
      return stop(seq_name + ": " + records.message());
    }
    // The length, the comma, the record and CR LF.
    bytes_read += std::to_string(record.size()).size() + record.size() + 3;
    if (!batch.fits(record.size())) {
      if (auto end = send()) return *end;
    }
    if (InsertBatch::takes(record.size())) {
      batch.add(record);
      continue;
    }
    const Status st = file.insert(record);
    if (st.ok()) {
      ++loaded;
    } else if (auto end = refused(st)) {
      return *end;
    }
  }
  progress.finish();
  const Status st = file.close();
  if (!st.ok()) {
    return t.fail("closing " + name + ": " + status_text(st) + "; " +
                  records_held(t, name, o.owner()));
  }
  t.out.write(std::to_string(loaded) + " records loaded" +
              (o.skip_existing
                   ? ", " + std::to_string(skipped) + " skipped (a unique key already present)\n"
                   : "\n"));
  return 0;
}

int do_save(const Options& o, Tool& t) {
  if (auto e = operand_error(o, 2, "FILE and SEQFILE")) return t.fail(*e);
  std::string error;
  const auto key = number_option(o, "--key", 127, 0, &error);
  if (!key) return t.fail(error);
  const auto key_number = static_cast<std::int8_t>(*key);
  const std::string& name = o.operands[0];
  const std::string& seq_name = o.operands[1];
  const bool to_console = seq_name == "-";
  // Nothing is written over the keyed file or its companions, whatever the name.
  if (!to_console) {
    if (auto refused = reaches_keyed_file(t.env, name, seq_name)) return t.fail(*refused);
  }

  KeyedFile file(t.caller);
  if (!open_file(t, file, name, recman::open_mode::read_only, o.owner())) return 1;
  const std::optional<FileSpec> spec = read_spec(t, file, name);
  if (!spec) return 1;
  // A key that allows no duplicates has one entry per record; more entries
  // lead to records that are gone.
  const std::vector<const KeySegment*> keys = key_starts(*spec);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if ((keys[k]->flags & key_flag::duplicates) == 0 && keys[k]->distinct_keys != spec->records) {
      return t.fail(name + " is damaged: key " + std::to_string(k) + " holds " +
                    std::to_string(keys[k]->distinct_keys) + " entries for " +
                    std::to_string(spec->records) + " records (mvutil verify tells more)");
    }
  }

  std::vector<std::uint8_t> record(kMaxRecordLength);
  std::uint16_t length = 0;
  Status st = file.get(recman::Get::first, record, length, key_number);
  if (!st.ok() && st != recman::status::end_of_file) {
    return t.fail("cannot read " + name + " along key " + std::to_string(key_number) + ": " +
                  status_text(st));
  }

  // The output is made only once the keyed file answers.
  std::optional<OutputFile> output;
  std::unique_ptr<ByteSink> sink;
  if (to_console) {
    sink = std::make_unique<ConsoleSink>(t.out);
  } else {
    output.emplace(t.env, seq_name);
    const platform::Status s = output->create();
    if (!s.is_ok()) return t.fail("cannot create " + seq_name + ": " + s.to_string());
    sink = std::make_unique<FileSink>(output->writer());
  }
  auto abandon = [&](const std::string& message) {
    if (output) output->abandon();
    return t.fail(message);
  };
  auto write_failure = [&]() -> std::optional<std::string> {
    if (output && !output->writer().ok()) {
      return "cannot write " + seq_name + ": " + output->writer().status().to_string();
    }
    if (to_console && t.out.failed()) return std::string("cannot write the standard output");
    return std::nullopt;
  };

  ProgressLine& progress = t.start_progress("save");
  progress.set_total(spec->records);
  std::uint64_t saved = 0;
  while (st.ok()) {
    write_sequential_record(*sink, std::span(record).first(length));
    ++saved;
    progress.update(saved, saved);
    if (auto e = write_failure()) return abandon(*e);
    st = file.get(recman::Get::next, record, length, key_number);
  }
  progress.finish();
  if (st != recman::status::end_of_file) {
    return abandon("reading " + name + " after " + std::to_string(saved) + " records: " +
                   status_text(st));
  }
  if (saved != spec->records) {
    return abandon(name + " is damaged: " + std::to_string(saved) + " of its " +
                   std::to_string(spec->records) + " records could be read along key " +
                   std::to_string(key_number) + " (mvutil verify tells more)");
  }
  if (output) {
    const platform::Status s = output->finish();
    if (!s.is_ok()) return abandon("cannot write " + seq_name + ": " + s.to_string());
    t.out.write(std::to_string(saved) + " records saved\n");
  }
  return 0;
}

int do_verify(const Options& o, Tool& t) {
  if (auto e = operand_error(o, 1, "one FILE")) return t.fail(*e);
  const std::string& name = o.operands[0];
  KeyedFile file(t.caller);
  if (!open_file(t, file, name, recman::open_mode::read_only, o.owner())) return 1;
  if (t.progress_terminal != nullptr) {
    // The check reports no steps: one line for the whole of it, with the
    // count when the file tells it (what it cannot tell the check reports).
    std::vector<std::uint8_t> bytes(kStatBufferSize);
    std::uint16_t spec_length = 0;
    std::optional<FileSpec> spec;
    std::string unused;
    // This stat serves the progress line alone, so a failure here is passed over and the check
    // still runs.
    if (file.stat(bytes, spec_length).ok()) {
      spec = decode_file_spec(std::span(bytes).first(spec_length), &unused);
    }
    t.start_progress("verify").show(
        spec ? "checking " + std::to_string(spec->records) +
                   (spec->records == 1 ? " record" : " records")
             : std::string("checking"));
  }
  std::array<std::uint8_t, 1024> text{};
  // Goes in as the size of the buffer and comes back as the length of the text the check left in
  // it.
  std::uint16_t length = static_cast<std::uint16_t>(text.size());
  const Status st = file.request(recman::op::verify, text, length, 0);
  if (t.progress) t.progress->finish();
  if (!st.ok()) {
    // The reported length is held to the buffer's size before the text is copied out of it.
    const std::size_t shown = std::min<std::size_t>(length, text.size());
    return t.fail(name + " is not sound: " + status_text(st) +
                  (shown != 0 ? ": " + std::string(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(shown))
                              : ""));
  }
  // Asked again after the check, because the earlier stat is made only when progress is drawn.
  const std::optional<FileSpec> spec = read_spec(t, file, name);
  if (!spec) return 1;
  t.out.write(name + ": sound, " + std::to_string(spec->records) +
              (spec->records == 1 ? " record\n" : " records\n"));
  return 0;
}

int do_owner(const Options& o, Tool& t) {
  // --clear takes the file alone, while setting a name takes two operands; the accesses to
  // operands[1] below rest on this count.
  if (o.clear) {
    if (auto e = operand_error(o, 1, "FILE and --clear, or FILE and NAME")) return t.fail(*e);
    if (o.has("--mode")) return t.fail("--mode does not go with --clear");
  } else if (auto e = operand_error(o, 2, "FILE and NAME, or FILE and --clear")) {
    return t.fail(*e);
  }
  std::string error;
  // A mode is at most 3, so it fits the int8_t that set_owner is given.
  const auto mode = number_option(o, "--mode", 3, 0, &error);
  if (!mode) return t.fail(error);
  if (!o.clear && !owner_fits(o.operands[1])) return t.fail(kOwnerTooLong);
  const std::string& name = o.operands[0];
  KeyedFile file(t.caller);
  // The file is opened with the current name from --owner; the new name is the second operand.
  if (!open_file(t, file, name, recman::open_mode::normal, o.owner())) return 1;
  const Status st = o.clear ? file.clear_owner()
                            : file.set_owner(o.operands[1], static_cast<std::int8_t>(*mode));
  if (!st.ok()) {
    return t.fail(std::string(o.clear ? "cannot clear the owner of " : "cannot set the owner of ") +
                  name + ": " + status_text(st));
  }
  // The change counts as made only if the close succeeds too.
  const Status closed = file.close();
  if (!closed.ok()) return t.fail("closing " + name + ": " + status_text(closed));
  return 0;
}

int do_salvage(const Options& o, Tool& t) {
  if (auto e = operand_error(o, 2, "FILE and SEQFILE")) return t.fail(*e);
  // The file is not opened here as in the other commands: run_salvage gets the names and the
  // owner, and its exit status, which may be 2, is passed on as it is.
  return run_salvage({o.operands[0], o.operands[1], o.owner()}, t.env, t.out, t.err,
                     t.progress_terminal);
}

// rename, copy and remove: the record manager's own, so that a keyed file
// goes with everything the record manager keeps of it (its journal files
// on the host, its rows on a database server).  Like a rename of the file
// itself, they take no owner name: a copy keeps the owner name.
int do_names(const Options& o, Tool& t) {
  const bool removing = o.command == "remove";
  if (auto e = operand_error(o, removing ? 1 : 2, removing ? "FILE" : "FILE and NEWFILE")) {
    return t.fail(*e);
  }
  const std::string& name = o.operands[0];
  if (removing) {
    const Status st = recman::remove_keyed_file(t.caller, name);
    return st.ok() ? 0 : t.fail("cannot remove " + name + ": " + status_text(st));
  }
  const std::string& to = o.operands[1];
  const Status st = o.command == "rename" ? recman::rename_keyed_file(t.caller, name, to)
                                          : recman::copy_keyed_file(t.caller, name, to);
  if (st.ok()) return 0;
  return t.fail("cannot " + o.command + " " + name + " to " + to + ": " + status_text(st));
}

int run_command(const std::vector<std::string>& args, Tool& t) {
  if (args.empty()) {
    t.err.write(usage_text());
    return 1;
  }
  if (const std::optional<int> status = answer_help_or_version(args, t.out, t.err)) return *status;
  std::string error;
  const std::optional<Options> o = parse_options(args, &error);
  if (!o) return t.fail(error);
  if (o->command == "create") return do_create(*o, t);
  if (o->command == "stat") return do_stat(*o, t);
  if (o->command == "load") return do_load(*o, t);
  if (o->command == "save") return do_save(*o, t);
  if (o->command == "verify") return do_verify(*o, t);
  if (o->command == "salvage") return do_salvage(*o, t);
  if (o->command == "rename" || o->command == "copy" || o->command == "remove") {
    return do_names(*o, t);
  }
  return do_owner(*o, t);
}

}  // namespace

int run_mvutil(const std::vector<std::string>& args, platform::Env& env,
               platform::Console& console, platform::Console& diagnostics,
               platform::DosMachine& machine, platform::Console* progress_terminal) {
  // The values follow the order of Tool's members; the last one leaves the progress line empty.
  Tool t{env, console, diagnostics, Caller(kMvutilPolicy, machine), progress_terminal, {}};
  int status = run_command(args, t);
  // The progress line is gone before the final messages, so a fail below has none to finish.
  t.progress.reset();
  // What the standard output was to carry must have reached it.
  console.flush();
  // Asked after the flush, since output still held back can fail only then. A status of 0 or 2
  // becomes 1 with a message, while 1 has had its message.
  if (console.failed()) {
    // (A command that failed has said why already.)
    if (status != 1) t.fail("cannot write the standard output");
    status = 1;
  }
  // Flushed last, so that the message about the standard output goes out as well.
  diagnostics.flush();
  return status;
}

}  // namespace lorvik::mvutil
