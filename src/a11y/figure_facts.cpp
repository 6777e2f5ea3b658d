// The figure pass and the description-list scan: facts about the structure
// around content rather than single elements.

#include <algorithm>
#include <optional>

#include "a11y/detail/document_index.h"
#include "a11y/text.h"

namespace qv::a11y::detail {
namespace {

// What the figure pass needs of one "img" or "svg", computed once even when
// figures nest.
struct ImageFacts {
  std::size_t pos = 0;
  bool informative = false;
  bool has_text_alternative = false;
  std::optional<std::string> alt;  // normalised "alt", when not empty
  std::size_t alt_chars = 0;
};

// The positions in `sorted` that lie inside the subtree of `pos`.
std::span<const std::size_t> inside(const DocumentIndex& index, std::span<const std::size_t> sorted,
                                    std::size_t pos) {
  const auto first = std::upper_bound(sorted.begin(), sorted.end(), pos);
  const auto last = std::lower_bound(first, sorted.end(), index.subtree_end(pos));
  return sorted.subspan(static_cast<std::size_t>(first - sorted.begin()),
                        static_cast<std::size_t>(last - first));
}

}  // namespace

std::vector<std::string_view> collect_figcaption_texts(const DocumentIndex& index,
                                                       std::span<const std::size_t> figcaptions,
                                                       std::size_t figure_pos) {
  std::vector<std::string_view> texts;
  for (std::size_t pos : inside(index, figcaptions, figure_pos)) texts.push_back(index.text_content(pos));
  return texts;
}

CaptionWords::CaptionWords(const DocumentIndex& index, std::span<const std::size_t> figcaptions)
    : index_(index), figcaptions_(figcaptions) {
  // Only caption text is ever asked about: the words of each outermost
  // caption, which are those of the whole text except at its two edges, and
  // those cut there are its edge words (gathered anyway).
  std::size_t enclosing_end = 0;
  for (std::size_t pos : figcaptions) {
    if (pos < enclosing_end) continue;
    enclosing_end = index.subtree_end(pos);
    const std::size_t base = index.text_offset(pos);
    for (WordSpan& span : word_spans(index.text_content(pos))) {
      begins_.push_back(base + span.begin);
      ends_.push_back(base + span.end);
      span_ids_.push_back(intern(std::move(span.word)));
    }
  }
}

std::uint32_t CaptionWords::intern(std::string word) {
  const auto [it, added] = ids_.try_emplace(std::move(word), static_cast<std::uint32_t>(words_.size()));
  if (added) {
    words_.push_back(it->first);
    generation_of_.push_back(0);
  }
  return it->second;
}

void CaptionWords::mark(std::uint32_t id) {
  if (generation_of_[id] == generation_) return;
  generation_of_[id] = generation_;
  marked_.push_back(id);
}

// Joining the texts only separates them, so the set is the union of their
// word sets. A caption's words are the words of the whole text that lie
// inside it, plus the words cut at its two edges. A caption nested in another
// adds only its edge words: every other word of its text lies inside the
// enclosing one too. So each character is visited once per figure.
std::size_t CaptionWords::gather(std::size_t figure) {
  ++generation_;
  marked_.clear();
  std::size_t enclosing_end = 0;
  std::vector<std::string> edges;
  for (std::size_t pos : inside(index_, figcaptions_, figure)) {
    const std::string_view text = index_.text_content(pos);
    edges.clear();
    append_edge_words(text, edges);
    for (std::string& w : edges) mark(intern(std::move(w)));
    if (pos < enclosing_end) continue;
    enclosing_end = index_.subtree_end(pos);
    const std::size_t begin = index_.text_offset(pos);
    const std::size_t end = begin + text.size();
    for (auto it = std::lower_bound(begins_.begin(), begins_.end(), begin); it != begins_.end() && *it < end; ++it) {
      const auto i = static_cast<std::size_t>(it - begins_.begin());
      if (ends_[i] <= end) mark(span_ids_[i]);
    }
  }
  return marked_.size();
}

bool CaptionWords::contains(const std::string& word) const {
  const auto it = ids_.find(word);
  return it != ids_.end() && generation_of_[it->second] == generation_;
}

std::vector<std::string> CaptionWords::gathered() const {
  std::vector<std::string> out;
  for (std::uint32_t id : marked_) out.push_back(words_[id]);
  std::sort(out.begin(), out.end());
  return out;
}

void figure_pass(const DocumentIndex& index, DomFacts& facts) {
  std::vector<std::size_t> figures;
  std::vector<std::size_t> figcaptions;
  std::vector<std::size_t> image_positions;
  std::vector<ImageFacts> images;
  for (std::size_t pos = 0; pos < index.size(); ++pos) {
    const std::string_view tag = index.tag(pos);
    if (tag == "figure") {
      figures.push_back(pos);
    } else if (tag == "figcaption") {
      figcaptions.push_back(pos);
    } else if (tag == "img" || tag == "svg") {
      ImageFacts img;
      img.pos = pos;
      img.informative = !is_decorative_image(index, pos);
      if (img.informative) {
        img.has_text_alternative = has_image_text_alternative(index, pos);
        if (const auto alt = index.attribute(pos, "alt")) {
          std::string normalised = normalize_whitespace(*alt);
          if (!normalised.empty()) {
            img.alt_chars = char_count(normalised);
            img.alt = std::move(normalised);
          }
        }
      }
      image_positions.push_back(pos);
      images.push_back(std::move(img));
    }
  }
  if (figures.empty()) return;
  std::optional<CaptionWords> caption_words;  // built for the first similarity

  for (std::size_t figure : figures) {
    const std::span<const std::size_t> own = inside(index, image_positions, figure);
    const std::size_t first_image = static_cast<std::size_t>(own.data() - image_positions.data());
    std::size_t informative = 0;
    bool any_text_alternative = false;
    std::size_t longest_chars = 0;
    const std::string* longest_alt = nullptr;
    for (std::size_t i = first_image; i < first_image + own.size(); ++i) {
      const ImageFacts& img = images[i];
      if (!img.informative) continue;
      ++informative;
      any_text_alternative = any_text_alternative || img.has_text_alternative;
      // Among equally long texts the last one is compared with the caption.
      if (img.alt && img.alt_chars >= longest_chars) {
        longest_chars = img.alt_chars;
        longest_alt = &*img.alt;
      }
    }
    if (informative == 0) continue;

    bool caption_empty = true;
    for (std::size_t pos : inside(index, figcaptions, figure)) {
      if (!index.text_blank(pos)) {
        caption_empty = false;
        break;
      }
    }

    ++facts.figure_informative_count;
    facts.figure_max_alt_len = std::max<std::uint64_t>(facts.figure_max_alt_len, longest_chars);
    if (longest_chars > kFigureAltLengthBudget) ++facts.figure_alt_over_budget_count;
    if (!any_text_alternative && caption_empty) ++facts.figure_missing_effective_text_count;
    if (longest_alt == nullptr || caption_empty) continue;

    if (!caption_words) caption_words.emplace(index, figcaptions);
    const std::size_t caption_count = caption_words->gather(figure);
    const std::vector<std::string> alt_words = token_set(*longest_alt);
    std::size_t common = 0;
    for (const std::string& w : alt_words) common += caption_words->contains(w) ? 1 : 0;
    // The Jaccard index, 0 when either set is empty.
    const double similarity =
        alt_words.empty() || caption_count == 0
            ? 0.0
            : static_cast<double>(common) / static_cast<double>(alt_words.size() + caption_count - common);
    if (similarity >= kFigureCaptionRedundancyThreshold) ++facts.figure_caption_redundancy_count;
    facts.figure_max_caption_similarity = std::max(facts.figure_max_caption_similarity, similarity);
  }
}

void description_list_scan(const DocumentIndex& index, DomFacts& facts) {
  const std::size_t n = index.size();
  std::vector<std::uint64_t> dt_before(n + 1, 0);
  std::vector<std::uint64_t> dd_before(n + 1, 0);
  for (std::size_t pos = 0; pos < n; ++pos) {
    const std::string_view tag = index.tag(pos);
    dt_before[pos + 1] = dt_before[pos] + (tag == "dt" ? 1 : 0);
    dd_before[pos + 1] = dd_before[pos] + (tag == "dd" ? 1 : 0);
  }
  const auto is_small = [&](std::size_t dl) {
    const std::size_t end = index.subtree_end(dl);
    const std::uint64_t dt = dt_before[end] - dt_before[dl];
    const std::uint64_t dd = dd_before[end] - dd_before[dl];
    return std::min(dt, dd) < 3;
  };

  for (std::size_t pos = 0; pos < n; ++pos) {
    if (!index.is_element(pos)) continue;
    std::uint64_t run = 0;
    std::uint64_t small = 0;
    const auto end_run = [&] {
      if (run >= 2) {
        facts.dl_fragmentation_count += run - 1;
        if (small == run) facts.dl_group_consistency_count += run - 1;
      }
      run = 0;
      small = 0;
    };
    // Children follow their parent's position, each after the previous
    // child's subtree.
    for (std::size_t child = pos + 1; child < index.subtree_end(pos); child = index.subtree_end(child)) {
      if (index.tag(child) == "dl") {
        ++facts.dl_block_count;
        ++run;
        if (is_small(child)) ++small;
      } else {
        end_run();
      }
    }
    end_run();
  }
}

}  // namespace qv::a11y::detail
