#pragma once

// A failure as the layers hand it on: a kind and its figures, each a name
// and a value (the file, the stream, the time reached, the codec). The layer
// that fails raises it; the window that shows it puts it into words in its
// own language each time it shows it, and shows the figures of a kind it
// does not know as they are. No layer below the windows words a failure.
//
//   QB_FAIL(QB_ERR_MEDIA, FailureKind::JoinRefused, {"clip", path}, {"firstClip", first}, ...);
//
// Raised, it is an ordinary CBaseException whose message is the failure's
// one-line form, which the logs keep and the job record carries:
//   failure:JoinRefused; clip=/a/b.mov; firstClip=/a/a.mov; ...
// where '%', ';' and line breaks in a value are written %25, %3B, %0A and
// '=' in a name is not allowed.

#include <initializer_list>
#include <string>
#include <vector>

namespace QuentaBased {

struct FailureFigure
{
    std::string name;
    std::string value;
};

struct Failure
{
    std::string kind;
    std::vector<FailureFigure> figures;

    // The value of the figure called `name`; "" when there is none.
    std::string Figure(const std::string& name) const;
    bool Has(const std::string& name) const;
};

// The failure's one-line form.
std::string FailureMessage(const Failure& failure);
// Reads a message made by FailureMessage (the front of one, where a record
// cut it short: the figures it holds whole); false for any other message.
bool ReadFailure(const std::string& message, Failure* failure);

// Throws the failure as a CBaseException of `code`.
[[noreturn]] void RaiseFailure(int code, const char* kind, std::initializer_list<FailureFigure> figures, int line,
                               const char* file);

} // namespace QuentaBased

// The kinds the layers raise; a window words each of them (and shows the
// figures of any other). Each names its figures.
namespace FailureKind {
// A clip can't be joined to the first clip without converting: "clip",
// "firstClip", "refusal" (1: the first clip has no pictures to join, 2: the
// clip has none, 3: a parameter differs), "parameter" (a Moorland::JoinFact
// number), "value", "firstValue".
constexpr const char* JoinRefused = "JoinRefused";
} // namespace FailureKind

#define QB_FAIL(code, kind, ...) ::QuentaBased::RaiseFailure((code), (kind), {__VA_ARGS__}, __LINE__, __FILE__)
