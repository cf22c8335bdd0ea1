// The file specification of a keyed file (the data of the create and stat
// operations), and its text form on mvutil's command line:
//
//   --record-length N  --page-size N  [--variable]  [--file-flags N]
//   [--preallocate N]  --segment POS:LEN:FLAGS[:TYPE[:NULL]] ...
//   [--collate upper | --collate hex:<264 bytes in hex>]
//
// A segment whose flags hold 0x10 continues its key into the next segment.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mervane/file_spec.h"
#include "recman/file_specification.h"

namespace lorvik::mvutil {

namespace key_flag = mervane::key_flag;
using mervane::kCollatingSize;
using mervane::kMaxSegments;
using mervane::kSegmentSpecSize;
using mervane::kSpecHeaderSize;
using mervane::kVariableLengthFlag;

// The wire form is recman's: one codec for the programs, mvutil and the
// engine.  mvutil keeps every segment as given and any collating table.
using recman::CollatingSequence;
using recman::KeySegment;
using recman::upper_collating_sequence;
using FileSpec = recman::FileSpecification;

// The bytes of the create operation.
std::vector<std::uint8_t> encode_file_spec(const FileSpec& spec);

// The bytes the stat operation returned.  nullopt (with a reason) when they
// do not hold a whole specification.
std::optional<FileSpec> decode_file_spec(std::span<const std::uint8_t> bytes, std::string* error);

// The specification as command-line options, one a line.
std::string format_file_spec(const FileSpec& spec);

// Parses a number in decimal or 0x hexadecimal up to `max`.
std::optional<std::uint32_t> parse_number(std::string_view text, std::uint32_t max);

// Parses POS:LEN:FLAGS[:TYPE[:NULL]].
std::optional<KeySegment> parse_segment(std::string_view text);

// Parses the value of --collate.
std::optional<CollatingSequence> parse_collating(std::string_view text);

}  // namespace lorvik::mvutil
