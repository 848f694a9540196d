// Placeholder for a folder whose units have not been written yet.
