#pragma once

class QDialog;

/// Runs the operator's dialogs. The relay runs each one modally; tests answer them without blocking.
/// Main thread.
class DialogRunner
{
public:
    virtual ~DialogRunner() = default;
    /// Runs `dialog` until the operator ends it and returns its result code (QDialog::Accepted, Rejected, or
    /// for a message box the code of its clicked button).
    virtual int run(QDialog &dialog) = 0;
};

/// Runs dialogs with QDialog::exec, after showing the window they belong to when it is still hidden, so that
/// an alert at start-up appears over the main window.
class ModalDialogRunner : public DialogRunner
{
public:
    int run(QDialog &dialog) override;
};
