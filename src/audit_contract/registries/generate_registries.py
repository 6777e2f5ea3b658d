#!/usr/bin/env python3
"""Writes the three embedded audit registries next to this script.

The JSON files are the data the library embeds; this script is how they were
written and is kept so that a change to the wording can be made in one place.
The byte sizes and the line ends of the files are part of the contract (the
digests and the fingerprint follow from them), so the script refuses to write
anything that does not match them exactly.

    /usr/bin/python3 src/audit_contract/registries/generate_registries.py [--check]
"""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

AUDIT_FILE = "quirevane.audit_registry.v1.json"
WCAG_FILE = "wcag20aa_registry.v1.json"
S508_FILE = "section508_html_registry.v1.json"

AUDIT_SIZE = 20108
WCAG_SIZE = 48814
WCAG_CRLF_LINES = 769
WCAG_LF_LINES = 567
S508_SIZE = 7976

# ---------------------------------------------------------------------------
# The audit registry
# ---------------------------------------------------------------------------

PMR_CATEGORIES = [
    ("document-semantics", "Document Semantics", 20),
    ("reading-order-structure", "Reading Order & Structure", 20),
    ("paged-layout-integrity", "Paged Layout Integrity", 25),
    ("field-table-form-integrity", "Field/Table/Form Integrity", 20),
    ("artifact-packaging-reproducibility", "Artifact Packaging & Reproducibility", 15),
]

PROFILES = [
    ("strict", "Default release gate profile for high-confidence machine-verifiable checks.",
     [("pmr.artifacts.linked_css_reference", "warn")]),
    ("transactional", "Transactional documents with emphasis on field/table/signature integrity.",
     [("pmr.layout.page_count_target", "warn")]),
    ("cav", "Conforming alternative version workflows with same-use parity requirements.",
     [("pmr.layout.page_count_target", "error"),
      ("pmr.cav.document_only_content", "error"),
      ("qv.a11y.cav.document_only_content", "error")]),
]

# (stage, verification_mode, severity, default_gate_level) -> rule ids
A11Y_RULE_GROUPS = [
    (("post-emit", "machine", "high", "error"), [
        "qv.a11y.html.lang_present_valid",
        "qv.a11y.html.title_present_nonempty",
        "qv.a11y.tables.semantic_headers",
        "qv.a11y.images.alt_or_decorative",
        "qv.a11y.figure.missing_effective_text_seed",
    ]),
    (("post-emit", "machine", "medium", "error"), [
        "qv.a11y.structure.single_main",
    ]),
    (("post-emit", "machine", "critical", "error"), [
        "qv.a11y.ids.duplicate_id",
        "qv.a11y.aria.reference_target_exists",
        "qv.a11y.cav.document_only_content",
    ]),
    (("post-emit", "hybrid", "high", "error"), [
        "qv.a11y.headings_labels.present_nonempty",
        "qv.a11y.forms.labels_or_instructions_present",
        "qv.a11y.forms.error_identification_present",
        "qv.a11y.links.purpose_in_context",
    ]),
    (("post-emit", "machine", "medium", "warn"), [
        "qv.a11y.aria.redundant_role_native_seed",
        "qv.a11y.aria.redundant_state_native_seed",
        "qv.a11y.figure.alt_length_budget_seed",
        "qv.a11y.figure.caption_redundancy_seed",
        "qv.a11y.dl.fragmentation_seed",
        "qv.a11y.dl.group_consistency_seed",
    ]),
    (("post-emit", "hybrid", "medium", "warn"), [
        "qv.a11y.language.parts_declared_valid_seed",
        "qv.a11y.instructions.sensory_characteristics_seed",
        "qv.a11y.focus.order_seed",
    ]),
    (("pre-render", "machine", "medium", "warn"), [
        "qv.a11y.signatures.text_semantics_present",
    ]),
    (("post-render", "hybrid", "medium", "warn"), [
        "qv.a11y.contrast.minimum_render_seed",
    ]),
    (("adapter", "hybrid", "low", "warn"), [
        "qv.a11y.claim.section508.nara_exception_applicability_seed",
        "qv.a11y.claim.section508.non_web_document_exceptions_html_seed",
    ]),
    (("adapter", "hybrid", "medium", "warn"), [
        "qv.a11y.sequence.meaningful_sequence_seed",
        "qv.a11y.focus.visible_seed",
        "qv.a11y.identification.consistent_identification_seed",
        "qv.a11y.navigation.multiple_ways_seed",
        "qv.a11y.navigation.consistent_navigation_seed",
        "qv.a11y.keyboard.operable_seed",
        "qv.a11y.keyboard.no_trap_seed",
        "qv.a11y.forms.error_suggestion_seed",
        "qv.a11y.forms.error_prevention_legal_financial_data_seed",
        "qv.a11y.forms.on_input_behavior_seed",
        "qv.a11y.focus.on_focus_behavior_seed",
        "qv.a11y.timing.adjustable_seed",
        "qv.a11y.timing.pause_stop_hide_seed",
        "qv.a11y.seizures.three_flashes_seed",
        "qv.a11y.audio.control_seed",
        "qv.a11y.color.use_of_color_seed",
        "qv.a11y.text.resize_seed",
        "qv.a11y.images.of_text_seed",
        "qv.a11y.media.prerecorded_audio_video_alternative_seed",
        "qv.a11y.media.prerecorded_captions_seed",
        "qv.a11y.media.prerecorded_audio_description_or_media_alternative_seed",
        "qv.a11y.media.live_captions_seed",
        "qv.a11y.media.prerecorded_audio_description_seed",
        "qv.a11y.claim.wcag20aa_level_readiness",
        "qv.a11y.claim.non_interference_seed",
        "qv.a11y.claim.complete_processes_scope_seed",
        "qv.a11y.claim.accessibility_supported_technologies_seed",
        "qv.a11y.claim.section508.public_facing_content_applicability_seed",
        "qv.a11y.claim.section508.official_communications_applicability_seed",
    ]),
]

# id, category, class, verification_mode, severity, stage, weight, scored
PMR_RULES = [
    ("pmr.doc.lang_present_valid", "document-semantics", "required", "machine", "high", "post-emit", 3, True),
    ("pmr.doc.title_present_nonempty", "document-semantics", "required", "machine", "high", "post-emit", 3, True),
    ("pmr.doc.metadata_engine_persistence", "document-semantics", "scored", "machine", "high", "post-emit", 4, True),
    ("pmr.layout.overflow_none", "paged-layout-integrity", "required", "machine", "critical", "post-render", 6, True),
    ("pmr.layout.known_loss_none_critical", "paged-layout-integrity", "required", "machine", "high", "post-render", 5, True),
    ("pmr.layout.page_count_target", "paged-layout-integrity", "scored", "machine", "high", "post-render", 4, True),
    ("pmr.forms.id_ref_integrity", "field-table-form-integrity", "required", "machine", "critical", "post-emit", 4, True),
    ("pmr.tables.semantic_table_headers", "field-table-form-integrity", "scored", "machine", "high", "post-emit", 4, True),
    ("pmr.signatures.text_semantics_present", "field-table-form-integrity", "scored", "machine", "medium", "pre-render", 3, True),
    ("pmr.cav.document_only_content", "field-table-form-integrity", "required", "machine", "critical", "post-emit", 3, True),
    ("pmr.artifacts.html_emitted", "artifact-packaging-reproducibility", "required", "machine", "high", "post-emit", 3, True),
    ("pmr.artifacts.css_emitted", "artifact-packaging-reproducibility", "required", "machine", "high", "post-emit", 3, True),
    ("pmr.artifacts.linked_css_reference", "artifact-packaging-reproducibility", "opportunity", "machine", "low", "post-emit", 2, False),
]
PMR_WARN_BY_DEFAULT = {
    "pmr.layout.page_count_target",
    "pmr.signatures.text_semantics_present",
    "pmr.artifacts.linked_css_reference",
}

AUDIT_GENERATED_FOR = "Audit contract v1 planning document."


def audit_registry():
    entries = []
    for (stage, mode, severity, level), ids in A11Y_RULE_GROUPS:
        for rule_id in ids:
            entries.append({
                "id": rule_id,
                "kind": "rule",
                "system": "a11y_verifier",
                "stage": stage,
                "verification_mode": mode,
                "severity": severity,
                "default_gate_level": level,
            })
    for rule_id, category, cls, mode, severity, stage, weight, scored in PMR_RULES:
        entries.append({
            "id": rule_id,
            "kind": "audit",
            "system": "pmr",
            "category": category,
            "weight": weight,
            "class": cls,
            "stage": stage,
            "verification_mode": mode,
            "severity": severity,
            "default_gate_level": "warn" if rule_id in PMR_WARN_BY_DEFAULT else "error",
            "scored": scored,
        })
    assert len(entries) == 68
    return {
        "schema": "quirevane.audit_registry.v1",
        "version": 1,
        "generated_for": AUDIT_GENERATED_FOR,
        "pmr_categories": [{"id": i, "name": n, "weight": w} for i, n, w in PMR_CATEGORIES],
        "profiles": {
            name: {
                "description": description,
                "default_mode": "error",
                "overrides": [{"id": i, "level": lv} for i, lv in overrides],
            }
            for name, description, overrides in PROFILES
        },
        "entries": entries,
    }


# ---------------------------------------------------------------------------
# Shared vocabulary of the two standard registries
# ---------------------------------------------------------------------------

VERIFICATION_MODES = ["machine", "hybrid", "manual"]
APPLICABILITY_VALUES = ["always", "conditional"]
MAPPING_STATUS_VALUES = ["implemented", "planned", "supporting"]
MAPPING_COVERAGE_VALUES = ["partial", "supporting"]

# One line of what each rule contributes, used as the "notes" of a mapping
# unless an entry words it for itself.
RULE_NOTES = {
    "qv.a11y.images.alt_or_decorative":
        "Every img element carries a non-empty alt text or is marked decorative with an empty alt; "
        "the quality of the text is not judged. Images inside links are checked along with the link text.",
    "qv.a11y.media.prerecorded_audio_video_alternative_seed":
        "Flags audio-only and video-only elements; the reviewer records the alternative found next to them.",
    "qv.a11y.media.prerecorded_captions_seed":
        "Flags video elements without a captions track so that a reviewer can look at them.",
    "qv.a11y.media.prerecorded_audio_description_or_media_alternative_seed":
        "Flags video elements so that an audio description or a full media alternative can be confirmed.",
    "qv.a11y.media.live_captions_seed":
        "Flags live media sources; whether captions are provided is confirmed by the reviewer.",
    "qv.a11y.media.prerecorded_audio_description_seed":
        "Flags video elements without a descriptions track so that a reviewer can look at them.",
    "qv.a11y.structure.single_main":
        "Exactly one main landmark marks the primary content of the emitted HTML. Nested or repeated main elements fail.",
    "pmr.tables.semantic_table_headers":
        "Data tables expose header cells, and the tagged output keeps them as TH with a scope.",
    "qv.a11y.tables.semantic_headers":
        "Header association for complex tables with spanning headers; not yet evaluated.",
    "qv.a11y.ids.duplicate_id":
        "No id value occurs on more than one element, so references resolve to one target. "
        "Duplicates left by repeated templates are the common cause.",
    "qv.a11y.aria.reference_target_exists":
        "Every id named by an ARIA reference attribute exists in the same document. "
        "Broken references usually come from ids renamed in one place only.",
    "pmr.forms.id_ref_integrity":
        "Label, field and description references still resolve after the HTML is emitted. "
        "The check runs on the HTML as emitted, not on the source.",
    "qv.a11y.sequence.meaningful_sequence_seed":
        "Compares the DOM order with the reading order of the rendered pages and lists the places where they part.",
    "qv.a11y.instructions.sensory_characteristics_seed":
        "Finds instructions that rely on shape, size, visual position or sound alone.",
    "qv.a11y.color.use_of_color_seed":
        "Finds text and table cells that distinguish states or categories by colour alone.",
    "qv.a11y.audio.control_seed":
        "Flags audio that starts on its own and could last longer than three seconds.",
    "qv.a11y.contrast.minimum_render_seed":
        "Measures text contrast on the rendered page images against the 4.5 to 1 and 3 to 1 thresholds. "
        "Large text uses the lower threshold.",
    "qv.a11y.text.resize_seed":
        "Finds fixed text sizes and clipped boxes that would block resizing to 200 percent.",
    "qv.a11y.images.of_text_seed":
        "Flags images whose alt text suggests that they show text which could be real text.",
    "qv.a11y.keyboard.operable_seed":
        "Lists the interactive elements whose keyboard operation the reviewer confirms one by one.",
    "qv.a11y.keyboard.no_trap_seed":
        "Lists embedded content and widgets where keyboard focus could be trapped.",
    "qv.a11y.timing.adjustable_seed":
        "Finds refresh and redirect timing and scripted time limits in the emitted HTML.",
    "qv.a11y.timing.pause_stop_hide_seed":
        "Finds moving, blinking or scrolling content that starts without the reader asking for it.",
    "qv.a11y.seizures.three_flashes_seed":
        "Flags animated images and video for a flash review by a person.",
    "qv.a11y.html.title_present_nonempty":
        "The emitted HTML has a title element with text other than white space.",
    "pmr.doc.title_present_nonempty":
        "The PDF carries a non-empty document title that the viewer is told to display.",
    "qv.a11y.focus.order_seed":
        "Finds positive tabindex values and other markup that reorders focus.",
    "qv.a11y.links.purpose_in_context":
        "Links have text that, alone or with its sentence, paragraph or cell, states their purpose.",
    "qv.a11y.navigation.multiple_ways_seed":
        "Looks for a table of contents, an index, a site map or a search for multi-page sets.",
    "qv.a11y.headings_labels.present_nonempty":
        "Headings and labels are present and have text other than white space.",
    "qv.a11y.focus.visible_seed":
        "Finds style rules that remove the focus outline without drawing another indicator.",
    "qv.a11y.html.lang_present_valid":
        "The html element declares a well-formed language tag with a known primary subtag.",
    "pmr.doc.lang_present_valid":
        "The PDF catalog carries a well-formed language entry that matches the HTML.",
    "qv.a11y.language.parts_declared_valid_seed":
        "Checks the lang attributes of passages in another language for well-formed tags.",
    "qv.a11y.focus.on_focus_behavior_seed":
        "Finds focus handlers that could open windows, submit forms or move focus away.",
    "qv.a11y.forms.on_input_behavior_seed":
        "Finds input and change handlers that could change the context without warning.",
    "qv.a11y.navigation.consistent_navigation_seed":
        "Compares repeated navigation blocks across the documents of one set.",
    "qv.a11y.identification.consistent_identification_seed":
        "Compares the names and labels of components that have the same function.",
    "qv.a11y.forms.error_identification_present":
        "Fields in an error state carry a text description of the error next to them.",
    "qv.a11y.forms.labels_or_instructions_present":
        "Form fields have labels or instructions that are tied to them in the markup.",
    "qv.a11y.forms.error_suggestion_seed":
        "Flags error messages that give no suggested correction when one is known.",
    "qv.a11y.forms.error_prevention_legal_financial_data_seed":
        "Flags submissions with legal or financial effect so that a review step can be confirmed.",
    "qv.a11y.signatures.text_semantics_present":
        "Signature fields carry a text name and role before rendering starts.",
    "pmr.signatures.text_semantics_present":
        "Signature areas keep their text semantics in the paged output.",
    "qv.a11y.claim.wcag20aa_level_readiness":
        "Summarises whether every level A and AA entry has evidence and no failing result.",
    "pmr.artifacts.html_emitted":
        "The HTML that was rendered is emitted with the document, so the claim can be checked.",
    "pmr.artifacts.css_emitted":
        "The CSS that was rendered is emitted with the document, so the claim can be checked.",
    "pmr.artifacts.linked_css_reference":
        "The emitted HTML links the emitted CSS, so the pair renders as one unit.",
    "pmr.layout.page_count_target":
        "The document stays within its page-count target, so no part was cut or duplicated.",
    "qv.a11y.claim.complete_processes_scope_seed":
        "Records which documents belong to one process and whether all of them are in scope.",
    "qv.a11y.claim.accessibility_supported_technologies_seed":
        "Records the technologies the claim relies on and how their support was established.",
    "qv.a11y.claim.non_interference_seed":
        "Scans for content that is not relied upon but could interfere with the rest.",
}

# ---------------------------------------------------------------------------
# The WCAG 2.0 AA registry
# ---------------------------------------------------------------------------

WCAG_GENERATED_FOR = (
    "Registry of the WCAG 2.0 level A and AA success criteria and the five conformance "
    "requirements, drawn up for the quirevane accessibility verifier and the audit contract v1 "
    "planning document. Each entry names the rules whose results count as evidence for it; a "
    "mapping of coverage partial means the rules support a decision but do not make it alone, "
    "and a mapping of coverage supporting means the rule shows a precondition of the claim. "
    "Entries whose verification mode is hybrid or manual are settled by a reviewer with the "
    "evidence listed in the catalog below."
)

WCAG_SOURCE_REFERENCES = {
    "normative": "https://www.w3.org/TR/2008/REC-WCAG20-20081211/",
    "quick_reference": "https://www.w3.org/WAI/WCAG20/quickref/",
}

WCAG_EVIDENCE_CATALOG = {
    "applicability_decision":
        "Record whether the criterion applies to the document, which content decided it, and who made the decision.",
    "machine_dom_evidence":
        "Keep the findings of the machine rules on the emitted HTML, with the elements and the selectors they name.",
    "adapter_evidence":
        "Keep what the adapter collected for the reviewer, such as element lists, page captures and measured values.",
    "manual_review_result":
        "Record the reviewer's verdict, the date of the review and the version of the document that was reviewed.",
    "sample_capture":
        "Attach a capture of the rendered page or region on which the decision rests, at the resolution it was judged.",
    "interaction_trace":
        "Describe the keyboard or pointer steps that were tried, in order, and what each step did on the page.",
    "media_inventory":
        "List every audio and video source with its tracks, its alternatives and the place where it is embedded.",
    "form_flow_evidence":
        "Walk each form from the first field to submission, including the error states and the confirmation step.",
    "claim_scope":
        "State which documents, pages and processes the conformance claim covers, and which it leaves out.",
    "technology_support_assumptions":
        "List the technologies relied upon and the assistive software and versions they were checked with.",
    "non_interference_scan":
        "Record the scan for content that is not relied upon but could block access to the rest of the document.",
    "full_process_coverage":
        "Show that every document of a multi-step process is inside the claim, from the first step to the last.",
}

PRINCIPLES = {"1": "Perceivable", "2": "Operable", "3": "Understandable", "4": "Robust"}
GUIDELINES = {
    "1.1": "1.1 Text Alternatives",
    "1.2": "1.2 Time-based Media",
    "1.3": "1.3 Adaptable",
    "1.4": "1.4 Distinguishable",
    "2.1": "2.1 Keyboard Accessible",
    "2.2": "2.2 Enough Time",
    "2.3": "2.3 Seizures",
    "2.4": "2.4 Navigable",
    "3.1": "3.1 Readable",
    "3.2": "3.2 Predictable",
    "3.3": "3.3 Input Assistance",
    "4.1": "4.1 Compatible",
}

A = "applicability_decision"
DOM = "machine_dom_evidence"
ADP = "adapter_evidence"
MAN = "manual_review_result"
CAP = "sample_capture"
INT = "interaction_trace"
MED = "media_inventory"
FORM = "form_flow_evidence"
SCOPE = "claim_scope"
TECH = "technology_support_assumptions"
NONI = "non_interference_scan"
FULL = "full_process_coverage"

# A mapping written as a rule id alone is "partial" and "implemented"; a tuple
# gives (rule id, coverage, status).
# sc, title, level, applicability, verification_mode, evidence, mappings, notes
WCAG_CRITERIA = [
    ("1.1.1", "Non-text Content", "A", "conditional", "hybrid", [A, DOM, MAN],
     ["qv.a11y.images.alt_or_decorative"],
     "The machine rule proves that an alternative exists; whether it serves the same purpose as the image stays a review question."),
    ("1.2.1", "Audio-only and Video-only (Prerecorded)", "A", "conditional", "hybrid", [A, MED, MAN],
     ["qv.a11y.media.prerecorded_audio_video_alternative_seed"],
     "Paged output has no playable media; the criterion applies when the source HTML embeds media or links to a recording."),
    ("1.2.2", "Captions (Prerecorded)", "A", "conditional", "hybrid", [A, MED, MAN],
     ["qv.a11y.media.prerecorded_captions_seed"],
     "A track element of kind captions is taken as a lead only; the caption text itself is reviewed for sync and completeness."),
    ("1.2.3", "Audio Description or Media Alternative (Prerecorded)", "A", "conditional", "hybrid",
     [A, MED, MAN],
     ["qv.a11y.media.prerecorded_audio_description_or_media_alternative_seed"], None),
    ("1.2.4", "Captions (Live)", "AA", "conditional", "hybrid", [A, MED],
     ["qv.a11y.media.live_captions_seed"],
     "Rendered documents rarely carry live media; most reviews end at the applicability decision with a short reason."),
    ("1.2.5", "Audio Description (Prerecorded)", "AA", "conditional", "hybrid", [A, MED, MAN],
     ["qv.a11y.media.prerecorded_audio_description_seed"], None),
    ("1.3.1", "Info and Relationships", "A", "always", "hybrid", [DOM, ADP, MAN, CAP],
     ["qv.a11y.structure.single_main", "pmr.tables.semantic_table_headers",
      ("qv.a11y.tables.semantic_headers", "partial", "planned"), "qv.a11y.ids.duplicate_id",
      "qv.a11y.aria.reference_target_exists", "pmr.forms.id_ref_integrity"],
     "Structure is checked both in the emitted HTML and in the tagged PDF; complex table headers wait for a dedicated rule, so the planned mapping adds nothing yet."),
    ("1.3.2", "Meaningful Sequence", "A", "always", "hybrid", [ADP, MAN, CAP],
     ["qv.a11y.sequence.meaningful_sequence_seed"],
     "Multi-column layouts, floats and absolutely positioned boxes are where the rendered order most often departs from the source order."),
    ("1.3.3", "Sensory Characteristics", "A", "conditional", "hybrid", [A, DOM, MAN],
     ["qv.a11y.instructions.sensory_characteristics_seed"], None),
    ("1.4.1", "Use of Color", "A", "conditional", "hybrid", [A, ADP, MAN, CAP],
     ["qv.a11y.color.use_of_color_seed"],
     "Charts, legends and status tables are the usual cases in generated documents; a text or pattern cue next to the colour settles them."),
    ("1.4.2", "Audio Control", "A", "conditional", "hybrid", [A, MED],
     ["qv.a11y.audio.control_seed"], None),
    ("1.4.3", "Contrast (Minimum)", "AA", "conditional", "hybrid", [A, ADP, CAP, MAN],
     ["qv.a11y.contrast.minimum_render_seed"],
     "Contrast is measured on rendered pixels, so text over images and gradients is covered as it is printed, not as the CSS declares it."),
    ("1.4.4", "Resize text", "AA", "conditional", "hybrid", [A, DOM, MAN],
     ["qv.a11y.text.resize_seed"],
     "For paged output resizing is the reader's zoom; the rule looks for text drawn as images or held in boxes that clip their content."),
    ("1.4.5", "Images of Text", "AA", "conditional", "hybrid", [A, ADP, MAN],
     ["qv.a11y.images.of_text_seed"], None),
    ("2.1.1", "Keyboard", "A", "conditional", "hybrid", [A, INT, MAN],
     ["qv.a11y.keyboard.operable_seed"],
     "Applies to documents with form fields, links or other controls; static pages usually end at the applicability step."),
    ("2.1.2", "No Keyboard Trap", "A", "conditional", "hybrid", [A, INT],
     ["qv.a11y.keyboard.no_trap_seed"], None),
    ("2.2.1", "Timing Adjustable", "A", "conditional", "hybrid", [A, DOM],
     ["qv.a11y.timing.adjustable_seed"],
     "Printed and PDF output has no time limits; the entry exists for the HTML delivery path, where meta refresh can still occur."),
    ("2.2.2", "Pause, Stop, Hide", "A", "conditional", "hybrid", [A, DOM],
     ["qv.a11y.timing.pause_stop_hide_seed"], None),
    ("2.3.1", "Three Flashes or Below Threshold", "A", "conditional", "hybrid", [A, ADP, MAN],
     ["qv.a11y.seizures.three_flashes_seed"], None),
    ("2.4.1", "Bypass Blocks", "A", "conditional", "hybrid", [A, DOM, MAN],
     ["qv.a11y.structure.single_main"],
     "A main landmark is one way to bypass repeated blocks; headings and the bookmarks of the PDF outline are others."),
    ("2.4.2", "Page Titled", "A", "always", "machine", [DOM],
     ["qv.a11y.html.title_present_nonempty", "pmr.doc.title_present_nonempty"],
     "Both the HTML title and the PDF title are checked for presence; whether the title describes the topic stays a review question."),
    ("2.4.3", "Focus Order", "A", "conditional", "hybrid", [A, INT, MAN],
     ["qv.a11y.focus.order_seed"],
     "Relevant when the document has fields, links or other focusable content whose order could confuse a keyboard user."),
    ("2.4.4", "Link Purpose (In Context)", "A", "conditional", "hybrid", [A, DOM, MAN],
     ["qv.a11y.links.purpose_in_context"],
     "Links such as 'here' or 'more' are flagged; the surrounding sentence, list item or table cell decides whether they pass."),
    ("2.4.5", "Multiple Ways", "AA", "conditional", "hybrid", [A, ADP, MAN],
     ["qv.a11y.navigation.multiple_ways_seed"],
     "Applies to sets of pages; a single document is an exception when it is the result of, or a step in, a process."),
    ("2.4.6", "Headings and Labels", "AA", "always", "hybrid", [DOM, MAN],
     ["qv.a11y.headings_labels.present_nonempty"],
     "Presence is machine-checked; whether a heading or label describes its topic or purpose is reviewed by a person."),
    ("2.4.7", "Focus Visible", "AA", "conditional", "hybrid", [A, DOM, MAN],
     ["qv.a11y.focus.visible_seed"],
     "Only outline and box-shadow rules on focus states are inspected; custom focus styles drawn in other ways need a look."),
    ("3.1.1", "Language of Page", "A", "always", "machine", [DOM],
     ["qv.a11y.html.lang_present_valid", "pmr.doc.lang_present_valid"],
     "The HTML language and the PDF catalog language are checked separately, and both results count for the entry."),
    ("3.1.2", "Language of Parts", "AA", "conditional", "hybrid", [A, DOM, MAN],
     ["qv.a11y.language.parts_declared_valid_seed"],
     "Proper names, technical terms and words that have become part of the surrounding language need no language of their own."),
    ("3.2.1", "On Focus", "A", "conditional", "hybrid", [A, INT],
     ["qv.a11y.focus.on_focus_behavior_seed"], None),
    ("3.2.2", "On Input", "A", "conditional", "hybrid", [A, INT, FORM],
     ["qv.a11y.forms.on_input_behavior_seed"], None),
    ("3.2.3", "Consistent Navigation", "AA", "conditional", "hybrid", [A, ADP, MAN],
     ["qv.a11y.navigation.consistent_navigation_seed"],
     "Running headers and footers repeated on every page count as navigation when they hold links to other pages or documents."),
    ("3.2.4", "Consistent Identification", "AA", "conditional", "hybrid", [A, ADP, MAN],
     ["qv.a11y.identification.consistent_identification_seed"],
     "Compared across the documents of one set, not within one page only, because the criterion is about a set of pages."),
    ("3.3.1", "Error Identification", "A", "conditional", "hybrid", [A, FORM, DOM],
     ["qv.a11y.forms.error_identification_present"],
     "Applies when the document carries fields whose input is checked, either in the HTML or in the fillable PDF."),
    ("3.3.2", "Labels or Instructions", "A", "conditional", "hybrid", [A, DOM, FORM],
     ["qv.a11y.forms.labels_or_instructions_present"],
     "Fields of a fillable PDF keep the label text as their accessible name, so the same check covers both outputs."),
    ("3.3.3", "Error Suggestion", "AA", "conditional", "hybrid", [A, FORM, MAN],
     ["qv.a11y.forms.error_suggestion_seed"], None),
    ("3.3.4", "Error Prevention (Legal, Financial, Data)", "AA", "conditional", "hybrid", [A, FORM, MAN],
     ["qv.a11y.forms.error_prevention_legal_financial_data_seed"],
     "Forms that commit the reader to a payment, a contract or a legal act need a review, correction or confirmation step before submission."),
    ("4.1.1", "Parsing", "A", "always", "machine", [DOM],
     ["qv.a11y.ids.duplicate_id", "qv.a11y.aria.reference_target_exists", "pmr.forms.id_ref_integrity"],
     "The emitted HTML is serialised from a parsed tree, so start and end tags nest soundly; ids and references are what remain to check."),
    ("4.1.2", "Name, Role, Value", "A", "conditional", "hybrid", [A, DOM, MAN],
     ["qv.a11y.ids.duplicate_id", "qv.a11y.aria.reference_target_exists", "pmr.forms.id_ref_integrity",
      "qv.a11y.signatures.text_semantics_present", "pmr.signatures.text_semantics_present"],
     "Signature and form fields are the components of interest in generated documents; links and buttons are reviewed alongside."),
]

# index, id suffix, title, evidence, mappings, notes
WCAG_CONFORMANCE = [
    (1, "level", "Conformance Level", [SCOPE, MAN],
     ["qv.a11y.claim.wcag20aa_level_readiness"],
     "Level AA is met when every level A and AA criterion is satisfied, or when a conforming alternate version is provided and reachable."),
    (2, "full_pages", "Full pages", [SCOPE, DOM],
     [("pmr.artifacts.html_emitted", "supporting", "implemented"),
      ("pmr.artifacts.css_emitted", "supporting", "implemented"),
      ("pmr.artifacts.linked_css_reference", "supporting", "implemented"),
      ("pmr.layout.page_count_target", "supporting", "implemented")],
     "A claim covers whole documents, never a part of one; the emitted artifacts show what was rendered as one unit and how long it is."),
    (3, "complete_processes", "Complete processes", [SCOPE, FULL, MAN],
     ["qv.a11y.claim.complete_processes_scope_seed"],
     "Every document of a multi-step process must be inside the claim for any of them to conform; a single gap removes the whole process."),
    (4, "accessibility_supported_technologies", "Only Accessibility-Supported Ways of Using Technologies",
     [TECH, MAN],
     ["qv.a11y.claim.accessibility_supported_technologies_seed"],
     "The claim lists HTML, CSS and tagged PDF together with the kinds of assistive software they were checked with and the dates of those checks."),
    (5, "non_interference", "Non-Interference", [NONI, MAN],
     ["qv.a11y.claim.non_interference_seed"],
     "Content that is not relied upon must not keep users from the rest of the document; flashing, audio and keyboard traps are checked everywhere."),
]


def mapping(item, notes_override=None):
    if isinstance(item, str):
        rule_id, coverage, status = item, "partial", "implemented"
    else:
        rule_id, coverage, status = item
    system = "a11y_verifier" if rule_id.startswith("qv.a11y.") else "pmr"
    return {
        "id": rule_id,
        "system": system,
        "coverage": coverage,
        "status": status,
        "notes": notes_override or RULE_NOTES[rule_id],
    }


def wcag_registry():
    entries = []
    for sc, title, level, applicability, mode, evidence, mappings, notes in WCAG_CRITERIA:
        principle = PRINCIPLES[sc.split(".")[0]]
        guideline = GUIDELINES[".".join(sc.split(".")[:2])]
        entry = {
            "id": "wcag20.sc." + sc,
            "kind": "success_criterion",
            "sc": sc,
            "title": title,
            "level": level,
            "principle": principle,
            "guideline": guideline,
            "applicability": applicability,
            "verification_mode": mode,
            "default_gate_level": "error",
            "evidence_requirements": evidence,
            "quirevane_rule_mapping": [mapping(m) for m in mappings],
            "coverage_state": "mapped",
        }
        if notes is not None:
            entry["notes"] = notes
        entries.append(entry)
    for index, suffix, title, evidence, mappings, notes in WCAG_CONFORMANCE:
        entries.append({
            "id": "wcag20.conf." + suffix,
            "kind": "conformance_requirement",
            "index": index,
            "title": title,
            "level": "conformance",
            "applicability": "always",
            "verification_mode": "hybrid",
            "default_gate_level": "error",
            "evidence_requirements": evidence,
            "quirevane_rule_mapping": [mapping(m) for m in mappings],
            "coverage_state": "mapped",
            "notes": notes,
        })
    assert len(entries) == 43
    assert sum(1 for e in entries if "notes" in e and e["kind"] == "success_criterion") == 27
    return {
        "schema": "wcag20aa_registry.v1",
        "version": 1,
        "wcag_version": "2.0",
        "target_level": "AA",
        "generated_for": WCAG_GENERATED_FOR,
        "source_references": WCAG_SOURCE_REFERENCES,
        "scope": {
            "includes_success_criteria_levels": ["A", "AA"],
            "includes_conformance_requirements": True,
            "total_success_criteria": 38,
            "total_conformance_requirements": 5,
            "total_entries": 43,
        },
        "verification_modes": VERIFICATION_MODES,
        "applicability_values": APPLICABILITY_VALUES,
        "mapping_status_values": MAPPING_STATUS_VALUES,
        "mapping_coverage_values": MAPPING_COVERAGE_VALUES,
        "evidence_requirement_catalog": WCAG_EVIDENCE_CATALOG,
        "entries": entries,
    }


# ---------------------------------------------------------------------------
# The Section 508 HTML registry
# ---------------------------------------------------------------------------

S508_GENERATED_FOR = (
    "Registry of the Revised Section 508 requirements that apply to documents delivered as HTML, "
    "drawn up for the quirevane accessibility verifier and the audit contract v1 planning document. "
    "The entries here are the requirements of E205 itself; the WCAG 2.0 criteria that E205.4 "
    "incorporates live in their own registry and are counted as inherited."
)

S508_SOURCE_REFERENCES = {
    "applicability_conformance_guidance": "https://www.section508.gov/develop/applicability-conformance/",
    "revised_508_art_appendix": "https://www.access-board.gov/ict/#appendix-a-to-part-1194",
}

S508_SCOPE_DESCRIPTION = (
    "The E205 electronic content requirements for the HTML delivery path; E205.4 brings in every "
    "entry of the WCAG 2.0 AA registry, which is counted here as inherited. Decisions about scope "
    "and exceptions are made by people and recorded through the claim rules."
)

S508_EVIDENCE_CATALOG = {
    "section508_scope_decision":
        "Record whether the content is public facing, on what grounds, and who made that decision.",
    "official_communication_category":
        "Name the category of official agency communication the document falls into, if any, and why.",
    "nara_exception_check":
        "Record whether the content is an archival record covered by the exception, with its record series.",
    "wcag_bundle_claim_linkage":
        "Link the WCAG 2.0 AA coverage results that this claim relies on, by registry id and digest.",
    "non_web_document_exception_decision":
        "Record which non-web document exceptions were considered, which apply, and why they apply.",
    "word_substitution_policy":
        "Show how the WCAG terms were replaced for a non-web document claim, term by term.",
    "manual_review_result":
        "Record the reviewer's verdict, the date of the review and the version of the document reviewed.",
}

CFR = "36 CFR Part 1194 Appendix A "

# id, kind, citation suffix, title, applicability, mode, gate, evidence, rule, coverage, notes
S508_ENTRIES = [
    ("s508.e205.2.public_facing_content_applicability", "applicability_requirement", "E205.2",
     "Public Facing Content Applicability Determined", "always", "manual", "error",
     ["section508_scope_decision", "manual_review_result"],
     "qv.a11y.claim.section508.public_facing_content_applicability_seed", "partial",
     "Records the reviewer's decision; the rule cannot tell on its own whether content is public facing.", None),
    ("s508.e205.3.agency_official_communications_applicability", "applicability_requirement", "E205.3",
     "Agency Official Communications Applicability Determined", "always", "manual", "error",
     ["official_communication_category", "manual_review_result"],
     "qv.a11y.claim.section508.official_communications_applicability_seed", "partial",
     "Records the official communication category named by the reviewer, or that none applies.", None),
    ("s508.e205.3.nara_exception_applicability", "applicability_requirement", "E205.3 Exception",
     "NARA Exception Applicability Determined", "conditional", "manual", "warn",
     ["nara_exception_check", "manual_review_result"],
     "qv.a11y.claim.section508.nara_exception_applicability_seed", "partial",
     "Records whether the archival exception was considered and what was decided.",
     "Rarely applies to newly generated documents; it is kept for records that are re-rendered."),
    ("s508.e205.4.wcag20aa_incorporation", "incorporation_requirement", "E205.4",
     "WCAG 2.0 A/AA + Conformance Requirements Incorporated", "always", "hybrid", "error",
     ["wcag_bundle_claim_linkage", "manual_review_result"],
     "qv.a11y.claim.wcag20aa_level_readiness", "supporting",
     "Links the level readiness summary of the inherited WCAG registry to this requirement.",
     "Met through the inherited WCAG 2.0 AA entries, which are counted elsewhere."),
    ("s508.e205.4.non_web_document_exception_applicability", "exception_applicability_requirement",
     "E205.4 Exception", "Non-web Electronic Content Exception Applicability Determined", "conditional",
     "manual", "warn",
     ["non_web_document_exception_decision", "manual_review_result"],
     "qv.a11y.claim.section508.non_web_document_exceptions_html_seed", "partial",
     "Records which non-web document exceptions were weighed for the HTML delivery path.",
     "Exceptions cover navigation and consistency criteria for documents outside a set of pages."),
    ("s508.e205.4.1.word_substitution_for_non_web_documents", "claim_language_requirement", "E205.4.1",
     "Word Substitution Convention Applied for Non-web Document Claims", "conditional", "manual", "warn",
     ["word_substitution_policy", "manual_review_result"],
     "qv.a11y.claim.section508.non_web_document_exceptions_html_seed", "partial",
     "Records that the claim uses the substituted wording for documents and sets of documents.", None),
]


def s508_registry():
    entries = []
    for (entry_id, kind, citation, title, applicability, mode, gate, evidence, rule_id, coverage,
         mapping_notes, notes) in S508_ENTRIES:
        entry = {
            "id": entry_id,
            "kind": kind,
            "citation": CFR + citation,
            "title": title,
            "applicability": applicability,
            "verification_mode": mode,
            "default_gate_level": gate,
            "evidence_requirements": evidence,
            "quirevane_rule_mapping": [mapping((rule_id, coverage, "implemented"), mapping_notes)],
            "coverage_state": "mapped",
        }
        if notes is not None:
            entry["notes"] = notes
        entries.append(entry)
    assert sum(1 for e in entries if "notes" in e) == 3
    return {
        "schema": "section508_html_registry.v1",
        "version": 1,
        "profile_id": "section508.revised.e205.html",
        "generated_for": S508_GENERATED_FOR,
        "source_references": S508_SOURCE_REFERENCES,
        "scope": {
            "description": S508_SCOPE_DESCRIPTION,
            "delivery_targets": ["html"],
            "includes_wcag20aa_incorporation": True,
            "inherited_wcag_registry_id": "wcag20aa_registry.v1",
            "inherited_wcag_entry_count": 43,
            "total_specific_entries": 6,
            "total_entries": 49,
        },
        "verification_modes": VERIFICATION_MODES,
        "applicability_values": APPLICABILITY_VALUES,
        "mapping_status_values": MAPPING_STATUS_VALUES,
        "mapping_coverage_values": MAPPING_COVERAGE_VALUES,
        "evidence_requirement_catalog": S508_EVIDENCE_CATALOG,
        "entries": entries,
    }


# ---------------------------------------------------------------------------


def render_lf(value):
    return (json.dumps(value, indent=2, ensure_ascii=True) + "\n").encode("ascii")


def render_wcag(value):
    # This registry keeps mixed line ends: the first lines end in CR LF, the
    # rest in LF. Its digest covers these bytes as they are, so a checkout
    # that converts line ends would change the contract fingerprint.
    lines = json.dumps(value, indent=2, ensure_ascii=True).split("\n")
    out = []
    for i, line in enumerate(lines):
        out.append(line + ("\r\n" if i < WCAG_CRLF_LINES else "\n"))
    return "".join(out).encode("ascii")


def main():
    check_only = "--check" in sys.argv[1:]
    texts = {
        AUDIT_FILE: render_lf(audit_registry()),
        WCAG_FILE: render_wcag(wcag_registry()),
        S508_FILE: render_lf(s508_registry()),
    }
    wcag = texts[WCAG_FILE]
    crlf = wcag.count(b"\r\n")
    lf_only = wcag.count(b"\n") - crlf
    problems = []
    for name, want in ((AUDIT_FILE, AUDIT_SIZE), (WCAG_FILE, WCAG_SIZE), (S508_FILE, S508_SIZE)):
        if len(texts[name]) != want:
            problems.append(f"{name}: {len(texts[name])} bytes, want {want} ({want - len(texts[name]):+d})")
    if (crlf, lf_only) != (WCAG_CRLF_LINES, WCAG_LF_LINES):
        problems.append(f"{WCAG_FILE}: {crlf} CR LF and {lf_only} LF lines, want "
                        f"{WCAG_CRLF_LINES} and {WCAG_LF_LINES} ({WCAG_CRLF_LINES + WCAG_LF_LINES - crlf - lf_only:+d} lines)")
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    for name, data in texts.items():
        path = os.path.join(HERE, name)
        if check_only:
            with open(path, "rb") as f:
                if f.read() != data:
                    print(f"{name} differs from what this script writes", file=sys.stderr)
                    return 1
        else:
            with open(path, "wb") as f:
                f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
