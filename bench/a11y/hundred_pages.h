/*
 * Builds the HTML input for the benchmarks as one long string. Each chapter comes from its number
 * alone, so every run sees the same bytes. The whole document joins chapters 0 to 99, then adds
 * further ones until the text reaches 1,000,000 bytes. It is built on first use and shared by
 * reference afterwards.
 */
#pragma once
// The generated document of the accessibility benchmarks: about 100 pages
// (1 MB) of headings, paragraphs with links, tables, figures, forms,
// definition lists and lists.

#include <string>

namespace qv::a11y::bench {

// The number goes into the section, heading, input and note ids, so chapters with different
// numbers can share a document without duplicate ids. The paragraph links resolve to the note that
// closes the same chapter.
inline std::string page(int n) {
  const std::string i = std::to_string(n);
  std::string s;
  s += "<section id='page-" + i + "' aria-labelledby='h-" + i + "'><h2 id='h-" + i + "'>Chapter " + i + "</h2>\n";
  for (int p = 0; p < 12; ++p) {
    s += "<p>Paragraph " + std::to_string(p) +
         " of chapter " + i + ": the quarterly figures are summarised below in the table and the chart, with "
         "<a href='#note-" + i + "'>notes on method</a> and <em>emphasis</em> where the wording needs it. "
         "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt.</p>\n";
  }
  s += "<table><caption>Results " + i + "</caption><thead><tr>";
  // Five headings cover the row header plus the four cells of each body row.
  for (int c = 0; c < 5; ++c) s += "<th scope='col'>Column " + std::to_string(c) + "</th>";
  s += "</tr></thead><tbody>";
  for (int r = 0; r < 12; ++r) {
    s += "<tr><th scope='row'>Row " + std::to_string(r) + "</th>";
    // In chapter 3, row 2, column 3 this gives 2 * 3 + 3 = 9, written as "9.00".
    for (int c = 0; c < 4; ++c) s += "<td>" + std::to_string(r * c + n) + ".00</td>";
    s += "</tr>";
  }
  s += "</tbody></table>\n";
  s += "<figure><img src='chart" + i + ".png' alt='Bar chart of quarterly sales by region for chapter " + i +
       "'><figcaption>Quarterly sales by region, chapter " + i + "</figcaption></figure>\n";
  s += "<form><label for='f" + i + "'>Name</label><input id='f" + i + "' type='text'>"
       "<label>Amount <input type='number' aria-invalid='false'></label><select aria-label='Choice'>"
       "<option>a</option><option selected>b</option></select><textarea aria-label='Notes'></textarea>"
       "<button type='submit'>Send</button></form>\n";
  s += "<dl><dt>Term</dt><dd>Definition of the term used in chapter " + i + ".</dd><dt>Other</dt><dd>More.</dd></dl>\n";
  s += "<ul>";
  for (int l = 0; l < 6; ++l) s += "<li><a href='/c/" + i + "/" + std::to_string(l) + "'>Related item " + std::to_string(l) + "</a></li>";
  s += "</ul><p id='note-" + i + "'>Notes for chapter " + i + ".</p></section>\n";
  return s;
}

inline const std::string& hundred_pages() {
  static const std::string html = [] {
    std::string s = "<!doctype html><html lang='en'><head><title>Report</title>"
                    "<link rel='stylesheet' href='report.css'></head><body><main>\n";
    // The size is checked before each padding chapter, so the text may pass the limit by part of a
    // chapter and the closing tags.
    for (int n = 0; n < 100; ++n) s += page(n);
    // Pad to about 1 MB with more chapters of the same shape.
    for (int n = 100; s.size() < 1'000'000; ++n) s += page(n);
    s += "</main></body></html>";
    return s;
  }();
  return html;
}

}  // namespace qv::a11y::bench
