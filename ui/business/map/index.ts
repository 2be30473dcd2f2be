// The workflow map: fixed tables, the context record and the pure map builder.
export * from './tables';
export * from './context';
export * from './classify';
export * from './build';
export * from './wires';
export * from './load';
