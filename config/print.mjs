// Prints the merged deployment config as JSON (used by the host's CMake).
import { loadDeployment } from './load.mjs';
process.stdout.write(JSON.stringify(loadDeployment()));
