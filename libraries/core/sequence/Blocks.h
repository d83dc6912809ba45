#pragma once

// The block form of an imaging sequence: named frames, named basic transmit and receive
// settings, and named blocks that each steer one frame. Parsed into a producer whose
// equations are evaluated with the parameter values of each context switch.

#include "core/meta/Fields.h"
#include "core/meta/Producer.h"
#include "core/meta/Record.h"
#include "core/sequence/FrameInfo.h"
#include "core/sequence/ReceiveBasic.h"
#include "core/sequence/TransmitBasic.h"

#include <map>
#include <string>

namespace YAML {
class Node;
} // namespace YAML

namespace qov::sequence {

/// A steering angle applied to the frame of that name (not checked against "frames").
struct Block {
    double angle = 0.0; ///< degrees
    std::string frame;
};

inline auto qovFields(const Block*) {
    using namespace meta;
    using R = Block;
    return fields(field("angle", &R::angle).required().unit(UnitType::degrees),
                  field("frame", &R::frame).required())
        .flow();
}

QOV_RECORD_EQUALITY(Block)

struct Blocks {
    std::map<std::string, FrameInfo> frames;
    std::map<std::string, TransmitBasic> tx;
    std::map<std::string, ReceiveBasic> rx;
    std::map<std::string, Block> blocks;
};

inline auto qovFields(const Blocks*) {
    using namespace meta;
    using R = Blocks;
    return fields(field("frames", &R::frames), field("tx", &R::tx), field("rx", &R::rx),
                  field("blocks", &R::blocks));
}

QOV_RECORD_EQUALITY(Blocks)

/// The record with its pruned tree of equations.
meta::Producer<Blocks> parseBlocks(const YAML::Node& node);
/// YAML text; syntax errors come as the YAML library's exceptions, a null text throws
/// std::invalid_argument.
meta::Producer<Blocks> parseBlocks(const char* text);
meta::Producer<Blocks> parseBlocks(const std::string& text);
/// A YAML file; an unreadable file fails with the YAML library's exception.
meta::Producer<Blocks> loadBlocks(const std::string& path);

/// Writes the record into the node; fields that hold an equation in the tree are written as
/// their equation text. Always true.
bool encodeBlocks(const Blocks& blocks, YAML::Node& node, const meta::FetchNode* tree = nullptr);

/// Writes the record's values (no equations) to the file, replacing it only once the whole
/// document is written; failures throw std::runtime_error naming the path.
void saveBlocks(const Blocks& blocks, const std::string& path);

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::Block);
QOV_META_EXTERN_RECORD(qov::sequence::Blocks);
