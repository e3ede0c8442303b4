// Models, machines and tools views that the application root mounts.
export { ToolsWorkspace } from './ToolsWorkspace';
export { ModelPickerDialog } from './ModelPickerDialog';
