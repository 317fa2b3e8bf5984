#pragma once

class TabControl;

// The tab strip as assistive tools see it: a page tab list with one page tab per tab, named as
// the tab shows its text, then the two scroll arrows. A tab's interface is made only when a
// tool asks for that tab, so a strip of 10,000 tabs costs nothing until then.
namespace TabStripAccessible {

// Makes the strip's interface the one assistive tools get; once is enough, more do no harm.
void install();

// Tells assistive tools that the highlight moved to tab index (-1: to none).
void announceCurrentTab(TabControl *strip, int index);

} // namespace TabStripAccessible
