// The batch's outputs, named and checked before anything is encoded: the
// name of each input's output, and whether it is written, kept (it exists)
// or refused (it is an input, two inputs share it, or it cannot be made).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/vssenc/output/output_names.h"

namespace vssenc {

enum class OutputDecision { Write, Keep, Refuse };

struct PlannedOutput {
    std::string path;  // empty when no name could be made
    OutputDecision decision = OutputDecision::Refuse;
};

// The tags input i's -n pattern draws from (the input's base name is PlanOutputs' own);
// asked only when a pattern names the outputs.
using PatternFieldsOf = std::function<PatternFields(size_t)>;

// Names the output of every input and checks them all before anything is
// encoded: collisions with the inputs and with each other, existing outputs,
// and what the file system takes (OutputPathProblem). Each refusal and kept
// output is reported on the console; nothing is made or written. Null (after the message) when the naming
// options themselves are wrong: a usage error, nothing is to be encoded.
std::optional<std::vector<PlannedOutput>> PlanOutputs(const std::vector<std::string>& inputs,
                                                      const NamingOptions& naming,
                                                      const std::string& extension, bool overwrite,
                                                      const PatternFieldsOf& fieldsOf);

}  // namespace vssenc
