// The one strict JSON layer of the engine: a compact or pretty writer and a checked reader, one
// header for each concern:
//
// - core/json_writer.h: JsonWriter, write_json, to_json, write_json_record;
// - core/json_document.h: parse_json and the JsonDocument and JsonValue it gives;
// - core/json_stream.h: parse_json_stream, reading a long text in pieces;
// - core/json_reader.h: read_json, RecordReader, read_json_record, parse_json_as and the error
//   texts.
//
// The lexer (core/json_lexer.h) and the parser (core/json_parser.h) behind parse_json and
// parse_json_stream are theirs alone.
#pragma once

#include "core/json_document.h"
#include "core/json_reader.h"
#include "core/json_stream.h"
#include "core/json_writer.h"
