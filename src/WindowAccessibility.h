#pragma once

// What assistive tools learn of the five windows beyond their widgets' classes: the windows'
// roles, names for the lists and the scratch pad, the labels of the edit fields, and the
// clickable labels as a button and a link.
void describeWindowsForAssistiveTools();

class QString;

// Names the listed section to assistive tools, as the description of the key list and the scratch
// pad, told when the focus enters either; a load that leaves the focus in the pad (a sort started
// from there) says it as a notification.
// NOTE: Qt 6.4 tells a changed description without its text, which no screen reader can say.
void describeListedSection(const QString &section);
