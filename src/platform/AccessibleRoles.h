#pragma once

#include <QAccessible>

class QWidget;

// Roles for widgets whose class tells assistive tools too little: a label that works as a
// button or a link (its press action clicks it), windows that are plain widgets, and a read-only
// text view that is a document to read (its text kept, told line by line).
namespace AccessibleRoles {

void setRole(QWidget *widget, QAccessible::Role role);

} // namespace AccessibleRoles
