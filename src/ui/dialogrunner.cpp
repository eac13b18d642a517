/*
 * Runs a dialog modally, first showing its parent's top-level window if hidden.
 */
#include "dialogrunner.h"

#include <QDialog>

int ModalDialogRunner::run(QDialog &dialog)
{
    if (QWidget *parent = dialog.parentWidget()) {
        if (QWidget *window = parent->window(); !window->isVisible()) {
            window->show();
        }
    }
    return dialog.exec();
}
