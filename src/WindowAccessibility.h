#pragma once

// What assistive tools learn of the five windows beyond their widgets' classes: the windows'
// roles, names for the lists and the scratch pad, the labels of the edit fields, and the
// clickable labels as a button and a link.
void describeWindowsForAssistiveTools();
