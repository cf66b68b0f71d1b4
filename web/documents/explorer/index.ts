export { registerDriveSync, type DriveSync } from './driveSync';
export { FileExplorer } from './FileExplorer';
export { buildTree, contextNameOf, formatShortDate, type TreeNode } from './treeModel';
