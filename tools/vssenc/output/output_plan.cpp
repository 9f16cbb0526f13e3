#include "tools/vssenc/output/output_plan.h"

#include <map>
#include <set>
#include <sys/stat.h>
#include <utility>

#include "tools/vssenc/common/console.h"
#include "tools/vssenc/output/output_path.h"

namespace vssenc {
namespace {

std::string InputName(const std::string& input)
{
    return input == "-" ? std::string("standard input") : QuotedName(input);
}

// An output that is an input of the batch, or that two inputs share, is
// refused (naming both), and an existing output is kept unless overwrite.
void CheckCollisions(const std::vector<std::string>& inputs, std::vector<PlannedOutput>* plan, bool overwrite)
{
    // A file is known by its resolved name and, when it exists, by device and
    // inode (a hard link has another name); each name is looked up once.
    using FileId = std::pair<dev_t, ino_t>;
    struct Named {
        std::string resolved;  // empty: standard input or output, or no name
        std::optional<FileId> id;
        bool regular = false;
    };
    auto describe = [](const std::string& path) {
        Named n;
        if (path == "-" || path.empty())
            return n;
        n.resolved = ResolvedPath(path);
        struct stat st {};
        if (::stat(n.resolved.c_str(), &st) == 0) {
            n.id = FileId{st.st_dev, st.st_ino};
            n.regular = S_ISREG(st.st_mode);
        }
        return n;
    };
    std::vector<PlannedOutput>& outputs = *plan;
    std::map<std::string, std::vector<size_t>> inputByName, outputByName;
    std::map<FileId, std::vector<size_t>> inputById, outputById;
    std::vector<Named> out(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        const Named in = describe(inputs[i]);
        if (!in.resolved.empty())
            inputByName[in.resolved].push_back(i);
        if (in.id)
            inputById[*in.id].push_back(i);
        out[i] = describe(outputs[i].path);
        if (!out[i].resolved.empty())
            outputByName[out[i].resolved].push_back(i);
        if (out[i].id)
            outputById[*out[i].id].push_back(i);
    }
    // The inputs of the batch (or the other inputs with this output) that name one file with i's output.
    auto matches = [&](size_t i, const auto& byName, const auto& byId) {
        std::set<size_t> found;
        if (auto it = byName.find(out[i].resolved); it != byName.end())
            found.insert(it->second.begin(), it->second.end());
        if (out[i].id)
            if (auto it = byId.find(*out[i].id); it != byId.end())
                found.insert(it->second.begin(), it->second.end());
        return found;
    };

    auto name = [&](size_t i) { return InputName(inputs[i]); };
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (out[i].resolved.empty() || outputs[i].decision != OutputDecision::Write)
            continue;
        const std::string path = QuotedName(outputs[i].path);
        const std::set<size_t> sameAsInput = matches(i, inputByName, inputById);
        std::set<size_t> sharing = matches(i, outputByName, outputById);
        sharing.erase(i);
        std::string why;
        if (sameAsInput.count(i) != 0)
            why = name(i) + ": " + OverwritesInputText(path);
        else if (!sameAsInput.empty())
            why = name(i) + ": the output " + path + " is the input " + name(*sameAsInput.begin()) +
                  " of this batch; nothing written for " + name(i);
        else if (!sharing.empty())
            why = name(i) + " and " + name(*sharing.begin()) + " would both be written to " + path +
                  "; nothing written for " + name(i);
        if (!why.empty()) {
            PrintError(why);
            outputs[i].decision = OutputDecision::Refuse;
        } else if (!overwrite && out[i].regular) {
            PrintError(name(i) + ": " + path + " exists; not replaced (--overwrite replaces it)");
            outputs[i].decision = OutputDecision::Keep;
        }
    }
}

}  // namespace

std::optional<std::vector<PlannedOutput>> PlanOutputs(const std::vector<std::string>& inputs,
                                                      const NamingOptions& naming,
                                                      const std::string& extension, bool overwrite,
                                                      const PatternFieldsOf& fieldsOf)
{
    std::string error;
    const bool patterned = !naming.pattern.empty() && naming.output.empty();
    if (patterned) {
        // The pattern itself (its codes, its last name, an absolute one with
        // --output-dir) is checked once, up front. It is no check of the -n
        // row: how the pattern reads depends on the format's extension (its
        // own ".ogg" stays outside the expansion, the last name keeps room for
        // it), which the module's table gives after the parse.
        if (!OutputPathFor("x", PatternFields{}, naming, extension, &error)) {
            PrintError(error);
            return std::nullopt;
        }
    }
    std::vector<PlannedOutput> plan(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        PatternFields fields = patterned ? fieldsOf(i) : PatternFields{};
        fields.base = InputBaseName(inputs[i]);
        const std::optional<std::string> name = OutputPathFor(inputs[i], fields, naming, extension, &error);
        if (!name) {
            PrintError(InputName(inputs[i]) + ": " + error);
            continue;
        }
        plan[i].path = *name;
        plan[i].decision = OutputDecision::Write;
    }
    CheckCollisions(inputs, &plan, overwrite);
    // Every name the file system would refuse is found now, not after its encode.
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (plan[i].decision != OutputDecision::Write)
            continue;
        const std::string problem = OutputPathProblem(plan[i].path);
        if (problem.empty())
            continue;
        PrintError(QuotedName(plan[i].path) + ": " + problem + "; nothing written for " +
                   InputName(inputs[i]));
        plan[i].decision = OutputDecision::Refuse;
    }
    return plan;
}

}  // namespace vssenc
