// The walk along a key and the position it leaves, for every kind of keyed
// file.
#include "mervane/keyed_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "mervane/owner_hash.h"
#include "platform/bytes.h"
#include "recman/interface.h"

namespace lorvik::mervane {

namespace status = recman::status;

namespace {
namespace op = recman::op;
}  // namespace

void KeyedFile::take_spec(std::unique_ptr<FileSpec> spec) {
  spec_ = std::move(spec);
  codecs_.clear();
  const CollatingSequence* coll = spec_->collating ? &*spec_->collating : nullptr;
  std::size_t longest = 0;
  for (const KeySpec& key : spec_->keys) {
    codecs_.emplace_back(key, coll);
    longest = std::max(longest, key.length());
  }
  value_.resize(longest);
}

void KeyedFile::drop_cursor() {
  if (cursor_.active) release_rows();
  cursor_.active = false;
}

// Guards the codecs, which read key segments at offsets within the fixed part: a stored record
// shorter than that must not reach extract(). With variable length, extra bytes after the fixed
// part are allowed.
bool KeyedFile::record_is_sound(std::span<const std::uint8_t> record) const {
  if (spec_->variable_length()) return record.size() >= spec_->record_length;
  return record.size() == spec_->record_length;
}

recman::Status KeyedFile::record_from_data(const Request& request,
                                           std::span<const std::uint8_t>* record) const {
  const std::size_t fixed = spec_->record_length;
  if (request.data_length < fixed) return status::bad_data_length;
  const std::size_t n = spec_->variable_length() ? request.data_length : fixed;
  if (n > kMaxVariableRecord) return status::bad_data_length;
  *record = request.data.first(n);
  return status::ok;
}

recman::Status KeyedFile::copy_out(std::span<const std::uint8_t> record, int key,
                                   const Request& request, Reply& reply) {
  const recman::Status put = put_answer(record, request, reply);
  const KeyCodec& codec = codecs_[static_cast<std::size_t>(key)];
  codec.extract(record, value_);
  // The key goes back cut to the caller's buffer: a 6-byte buffer gets the first 6 bytes of a
  // 10-byte key value, with no error. This happens whatever put_answer() returned.
  const std::size_t k = std::min(request.key.size(), codec.value_length());
  // memcpy must not be given a null pointer even for zero bytes, and an empty key buffer may have
  // one.
  if (k) std::memcpy(request.key.data(), value_.data(), k);
  return put;
}

void KeyedFile::remember_deleted(std::uint32_t address, std::vector<std::string> entries) {
  if (std::any_of(entries.begin(), entries.end(),
                  [](const std::string& e) { return e.size() > kPositionEntryRoom; })) {
    deleted_[address] = std::move(entries);
  }
}

void KeyedFile::stand_after_insert(Position& pos, int key_number, std::uint32_t address,
                                   std::string entry) const {
  if (key_number >= 0 && key_number < static_cast<int>(codecs_.size())) {
    pos.state = Position::State::on_record;
    pos.key = key_number;
    pos.address = address;
    pos.entry = std::move(entry);
    pos.entry_known = true;
  } else {
    pos.state = Position::State::none;
    pos.entry_known = false;
  }
  pos.cursor_token = 0;
}

void KeyedFile::stand_after_change(Position& pos, std::string entry) {
  pos.entry = std::move(entry);
  pos.entry_known = true;
  pos.cursor_token = 0;
}

recman::Status KeyedFile::owner_to_set(const Request& request, recman::Status refused,
                                       std::string* hash) {
  if (request.key_number < 0 || request.key_number > 3) return status::bad_access_mode;
  if (!refused.ok()) return refused;
  const std::string_view name = platform::until_nul(request.data.first(request.data_length));
  const std::string_view again = platform::until_nul(request.key);
  if (name.empty() || name != again) return status::bad_owner;
  return make_owner_hash(name, hash);
}

recman::Status KeyedFile::take_row(const Row& row, int key, bool forward, const Request& request,
                                   Position& pos, Reply& reply) {
  if (!record_is_sound(row.record)) {
    drop_cursor();
    return status::not_a_keyed_file;
  }
  const recman::Status copied = copy_out(row.record, key, request, reply);
  pos.state = Position::State::on_record;
  pos.key = key;
  pos.address = row.address;
  pos.entry.assign(reinterpret_cast<const char*>(row.entry.data()), row.entry.size());
  pos.entry_known = true;
  cursor_.active = true;
  cursor_.token = next_token_++;
  if (next_token_ == 0) next_token_ = 1;
  cursor_.key = key;
  cursor_.forward = forward;
  cursor_.address = pos.address;
  pos.cursor_token = cursor_.token;
  return copied;
}

Answer KeyedFile::run_query(Query query, int key, std::string_view bound, bool forward,
                            const Request& request, Position& pos, Reply& reply,
                            std::size_t equal_size) {
  drop_cursor();
  Row row;
  const Answer found = first_row(query, key, bound, &row);
  if (found != status::ok) {
    release_rows();
    return found;
  }
  if (equal_size != 0) {
    // Only an entry equal to the bound will do (get equal).
    if (row.entry.size() != equal_size ||
        std::memcmp(row.entry.data(), bound.data(), bound.size()) != 0) {
      release_rows();
      return status::key_not_found;
    }
  }
  cursor_.active = true;  // take_row drops it again for a damaged record
  return take_row(row, key, forward, request, pos, reply);
}

Answer KeyedFile::step_cursor(const Request& request, Position& pos, Reply& reply) {
  Row row;
  const Answer next = next_row(&row);
  if (next == status::ok) return take_row(row, cursor_.key, cursor_.forward, request, pos, reply);
  drop_cursor();
  return next;
}

// The entry to search from is taken from the position if it is known there, else rebuilt from the
// stored record, else looked up in deleted_, which holds one entry per key for a deleted address.
// The last case lets a get next go on from a record that is gone.
Answer KeyedFile::entry_of(const Position& pos, std::string* entry) {
  if (pos.entry_known) {
    *entry = pos.entry;
    return status::ok;
  }
  if (pos.state != Position::State::on_record) return status::no_current_record;
  std::vector<std::uint8_t> record;
  bool found = false;
  const Answer s = read_record(pos.address, &record, &found);
  if (s != status::ok) return s;
  if (found) {
    codecs_[static_cast<std::size_t>(pos.key)].entry_for_record(record, pos.address, entry);
    return status::ok;
  }
  const auto gone = deleted_.find(pos.address);
  if (gone == deleted_.end()) return status::no_current_record;
  *entry = gone->second[static_cast<std::size_t>(pos.key)];
  return status::ok;
}

Answer KeyedFile::get(std::int16_t operation, const Request& request, Position& pos,
                      Reply& reply) {
  using State = Position::State;
  const Answer began = begin_read();
  if (began != status::ok) return began;
  const int keys = static_cast<int>(codecs_.size());
  if (operation == op::get_next || operation == op::get_previous) {
    const bool forward = operation == op::get_next;
    if (pos.state == State::none || pos.key < 0 || pos.key >= keys) {
      return status::no_current_record;
    }
    Answer answer = status::ok;
    if (cursor_.active && pos.state == State::on_record && pos.cursor_token == cursor_.token &&
        cursor_.forward == forward && cursor_.key == pos.key && cursor_.address == pos.address) {
      answer = step_cursor(request, pos, reply);
    } else if (pos.state == (forward ? State::after_last : State::before_first)) {
      return status::end_of_file;
    } else if (pos.state == (forward ? State::before_first : State::after_last)) {
      answer = run_query(forward ? Query::first : Query::last, pos.key, {}, forward, request, pos,
                         reply);
    } else {
      std::string from;
      answer = entry_of(pos, &from);
      if (answer != status::ok) return answer;
      answer = run_query(forward ? Query::above : Query::below, pos.key, from, forward, request,
                         pos, reply);
    }
    if (answer == status::end_of_file) {
      pos.state = forward ? State::after_last : State::before_first;
      pos.entry_known = false;
    }
    return answer;
  }

  if (request.key_number < 0 || request.key_number >= keys) return status::bad_key_number;
  const int key = request.key_number;
  const KeyCodec& codec = codecs_[static_cast<std::size_t>(key)];
  if (operation == op::get_first || operation == op::get_last) {
    const bool forward = operation == op::get_first;
    const Answer answer =
        run_query(forward ? Query::first : Query::last, key, {}, forward, request, pos, reply);
    if (answer == status::end_of_file) {
      pos.state = State::none;
      pos.key = key;
      pos.entry_known = false;
    }
    return answer;
  }

  if (request.key.size() < codec.value_length()) return status::key_buffer_short;
  std::string wanted;
  codec.encode(request.key.first(codec.value_length()), &wanted);
  std::string after = wanted;  // beyond every entry equal to `wanted`
  if (codec.duplicates()) after.append(4, '\xFF');

  Answer answer = status::ok;
  // The caller's position changes only when a record is found or the search
  // has ended.
  Position found = pos;
  switch (operation) {
    case op::get_equal:
    case op::get_less_or_equal: {  // the first equal record, else the last less
      answer = run_query(Query::at_least, key, wanted, true, request, found, reply, after.size());
      if (answer != status::key_not_found && answer != status::end_of_file) break;
      if (operation == op::get_equal) {
        found.state = State::gap;
        found.key = key;
        found.entry = wanted;
        found.entry_known = true;
        answer = status::key_not_found;
        break;
      }
      answer = run_query(Query::below, key, wanted, false, request, found, reply);
      if (answer == status::end_of_file) found.state = State::before_first;
      break;
    }
    case op::get_greater:
      answer = run_query(Query::above, key, after, true, request, found, reply);
      if (answer == status::end_of_file) found.state = State::after_last;
      break;
    case op::get_greater_or_equal:
      answer = run_query(Query::at_least, key, wanted, true, request, found, reply);
      if (answer == status::end_of_file) found.state = State::after_last;
      break;
    case op::get_less:
      answer = run_query(Query::below, key, wanted, false, request, found, reply);
      if (answer == status::end_of_file) found.state = State::before_first;
      break;
    default:
      return status::bad_operation;
  }
  if (answer.busy()) return answer;
  if (answer == status::end_of_file) {
    found.key = key;
    found.entry_known = false;
  }
  pos = found;
  return answer;
}

Answer KeyedFile::get_direct(const Request& request, Position& pos, Reply& reply) {
  if (request.data_length < 4) return status::bad_address;
  const int keys = static_cast<int>(codecs_.size());
  if (request.key_number < 0 || request.key_number >= keys) return status::bad_key_number;
  const std::uint32_t address = platform::get_u32(request.data, 0);
  std::vector<std::uint8_t> record;
  bool found = false;
  Answer s = begin_read();
  if (s != status::ok) return s;
  s = read_record(address, &record, &found);
  if (s != status::ok) return s;
  // Up to this point neither the position nor the cursor has changed, so a wrong address costs the
  // caller nothing.
  if (!found) return status::bad_address;
  drop_cursor();
  const recman::Status copied = copy_out(record, request.key_number, request, reply);
  pos.state = Position::State::on_record;
  pos.key = request.key_number;
  pos.address = address;
  codecs_[static_cast<std::size_t>(pos.key)].entry_for_record(record, address, &pos.entry);
  pos.entry_known = true;
  // Token 0 matches no cursor, so the next get searches from the entry just built, in the order of
  // the key number given here.
  pos.cursor_token = 0;
  return copied;
}

Answer KeyedFile::get_position(const Request& request, const Position& pos, Reply& reply) {
  if (pos.state != Position::State::on_record) return status::no_current_record;
  std::vector<std::uint8_t> record;
  bool found = false;
  Answer s = begin_read();
  if (s != status::ok) return s;
  // The record is read just to confirm that it still exists; a position can outlast its record.
  // The 4 bytes returned have the form get_direct() accepts.
  s = read_record(pos.address, &record, &found);
  if (s != status::ok) return s;
  if (!found) return status::no_current_record;
  std::array<std::uint8_t, 4> bytes{};
  platform::put_u32(bytes, 0, pos.address);
  return put_answer(bytes, request, reply);
}

}  // namespace lorvik::mervane
