#pragma once

// The layers below the windows report a failure as a kind with its figures
// (Failure.h); these functions say it to the user in the interface's
// language, each time it is shown: what the error means for the file ("the
// file … no longer exists"), not its number.

#include <QString>

namespace QuentaBased {
struct Failure;
}

namespace UserFailureText {

// A failure raised as a kind with its figures (Failure.h), in words; a kind
// not known here still shows its figures.
QString Words(const QuentaBased::Failure& failure);

// A failure's one-line form said in the user's language; any other message
// (one no layer raised as a failure) comes back as it is, never read for
// what its words might mean.
QString Explain(const QString& message);

} // namespace UserFailureText
