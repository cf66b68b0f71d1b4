export {
  blockIndexOf,
  headingBlocks,
  headingLabel,
  pendingMarkersWithSections,
  sectionOfMarker,
  type HeadingSection,
  type PendingEntry,
} from './outline';
