// What a keyed file holds, for every kind: stat's counts, and verify's check
// of the records against their key entries.
#include <string>
#include <vector>

#include "mervane/keyed_file.h"

namespace lorvik::mervane {

namespace status = recman::status;

Answer KeyedFile::stat(const Request& request, Reply& reply) {
  drop_cursor();
  Answer s = begin_read();
  if (s != status::ok) return s;
  std::uint64_t records = 0;
  s = count_records(&records);
  if (s != status::ok) return s;
  std::vector<std::uint32_t> distinct(codecs_.size());
  for (std::size_t k = 0; k < codecs_.size(); ++k) {
    std::uint64_t n = 0;
    // A key allowing duplicates is counted by value, so three records sharing two values give 2;
    // without duplicates each entry is already a value of its own and the plain count does.
    s = count_entries(static_cast<int>(k), codecs_[k].duplicates(), &n);
    if (s != status::ok) return s;
    distinct[k] = static_cast<std::uint32_t>(n);
  }
  const std::vector<std::uint8_t> wire =
      encode_file_spec(*spec_, static_cast<std::uint32_t>(records), distinct);
  return put_answer(wire, request, reply);
}

// Works in two passes: the walk shows that each record has its entry along every key, then the
// counts show that no key holds entries beyond those. A mismatch still answers ok; *verdict and
// *problem are written only then, so the caller sets *verdict beforehand.
Answer KeyedFile::check_records(std::int64_t highest, recman::Status* verdict,
                                std::string* problem) {
  std::uint64_t records = 0;
  std::string entry;
  RecordRow row;
  Answer s = first_record(&row);
  for (; s == status::ok; s = next_record(&row)) {
    ++records;
    // The range is checked before the address is narrowed to 32 bits for the entry below; a higher
    // one would wrap to a different address.
    if (row.address <= 0 || row.address > highest ||
        static_cast<std::uint64_t>(row.address) > kMaxRecordAddress ||
        !record_is_sound(row.data)) {
      *problem = "record " + std::to_string(row.address) + ": bad address or length " +
                 std::to_string(row.data.size());
      *verdict = status::keys_disagree;
      end_records();
      return status::ok;
    }
    for (std::size_t k = 0; k < codecs_.size(); ++k) {
      codecs_[k].entry_for_record(row.data, static_cast<std::uint32_t>(row.address), &entry);
      std::int64_t address = 0;
      bool found = false;
      s = entry_address(static_cast<int>(k), entry, &address, &found);
      if (s != status::ok) break;
      if (!found || address != row.address) {
        *problem = "record " + std::to_string(row.address) + ": no entry in key " +
                   std::to_string(k);
        *verdict = status::keys_disagree;
        end_records();
        return status::ok;
      }
    }
    // The break above leaves only the loop over the keys; without this one, next_record would
    // overwrite the failure.
    if (s != status::ok) break;
  }
  end_records();
  if (s != status::end_of_file) return s;
  for (std::size_t k = 0; k < codecs_.size(); ++k) {
    std::uint64_t n = 0;
    s = count_entries(static_cast<int>(k), false, &n);
    if (s != status::ok) return s;
    // After a walk that found 5 records along this key, 6 entries mean that one belongs to no
    // record.
    if (n != records) {
      *problem = "key " + std::to_string(k) + ": " + std::to_string(n) + " entries for " +
                 std::to_string(records) + " records";
      *verdict = status::keys_disagree;
      return status::ok;
    }
  }
  return status::ok;
}

}  // namespace lorvik::mervane
