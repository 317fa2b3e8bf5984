#pragma once

#include <QAccessible>

class QWidget;

// Roles for widgets whose class tells assistive tools too little: a label that works as a
// button or a link (its press action clicks it), and windows that are plain widgets.
namespace AccessibleRoles {

void setRole(QWidget *widget, QAccessible::Role role);

} // namespace AccessibleRoles
