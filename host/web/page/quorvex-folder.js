// The program's folder as the browser keeps it: every file a record of its
// own in IndexedDB (database "quorvex-folder", store "files", keyed by the
// file's name), so that a write changes only the file written and a delete
// only the file deleted. Any number of tabs of the page work side by side:
// each keeps the files in its program's file system, writes there go to the
// database file by file a moment after they happen, and each change is told
// to the other tabs (a BroadcastChannel), which read that file again from
// the database before their next listing. The record in the database is the
// truth: a tab told of a change while its own change of that file is on its
// way reads the file again once its own is in, so that every tab ends with
// the last one kept.
//
// The files of the page's earlier builds (the whole folder in IDBFS, the
// database "/quorvex") are copied in once, the first time.
'use strict';

// eslint-disable-next-line no-unused-vars
const QuorvexFolder = (() => {
  const DATABASE = 'quorvex-folder';
  const FILES = 'files';
  const META = 'meta';
  const CHANNEL = 'quorvex-folder';
  const EARLIER = { database: '/quorvex', store: 'FILE_DATA', prefix: '/quorvex/' };
  // Changes are kept this long after the last of them, so that a save's
  // writes go in one transaction.
  const KEEP_AFTER_MS = 20;

  const done = (request) => new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
  const committed = (transaction) => new Promise((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    transaction.onerror = () => reject(transaction.error);
    transaction.onabort = () => reject(transaction.error ?? new Error('aborted'));
  });

  function openDatabase() {
    const request = indexedDB.open(DATABASE, 1);
    request.onupgradeneeded = () => {
      request.result.createObjectStore(FILES, { keyPath: 'name' });
      request.result.createObjectStore(META);
    };
    return done(request);
  }

  // The earlier database if it exists (it is not made by looking), else null.
  function openEarlier() {
    return new Promise((resolve) => {
      let request;
      try {
        request = indexedDB.open(EARLIER.database);
      } catch {
        resolve(null);
        return;
      }
      request.onupgradeneeded = () => request.transaction.abort();
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => resolve(null);
    });
  }

  // Regular files directly in the earlier folder: name -> bytes.
  async function earlierFiles() {
    const db = await openEarlier();
    if (!db) {
      return new Map();
    }
    const files = new Map();
    try {
      if (db.objectStoreNames.contains(EARLIER.store)) {
        const store = db.transaction(EARLIER.store).objectStore(EARLIER.store);
        const [keys, values] = await Promise.all([done(store.getAllKeys()), done(store.getAll())]);
        keys.forEach((key, i) => {
          const entry = values[i];
          const name = typeof key === 'string' && key.startsWith(EARLIER.prefix)
            ? key.slice(EARLIER.prefix.length) : '';
          const regular = entry && (entry.mode & 0o170000) === 0o100000 && entry.contents;
          if (name && !name.includes('/') && regular) {
            files.set(name, new Uint8Array(entry.contents));
          }
        });
      }
    } finally {
      db.close();
    }
    return files;
  }

  class Folder {
    // `FS` the program's file system, `path` the folder in it; `changed()`
    // is called after files came from other tabs, `failed(text)` when the
    // browser would not keep a change.
    constructor(FS, path, { changed = () => {}, failed = () => {} } = {}) {
      this.FS = FS;
      this.path = path;
      this.changed = changed;
      this.failed = failed;
      this.db = null;
      this.channel = null;
      this.dirty = new Set();     // names changed here, not yet on their way
      this.local = new Map();     // name -> changes here not yet in the database
      this.recheck = new Set();   // names another tab changed meanwhile
      this.timer = 0;
      this.busy = 0;              // transactions and readings under way
      this.applying = false;      // the folder is being written from the database
      this.settledWaiters = [];
    }

    // Fills the folder from the database (after copying in the earlier
    // build's files once). False when the browser keeps no database here:
    // the files then last as long as the page.
    async open() {
      try {
        this.db = await openDatabase();
      } catch {
        return false;
      }
      await this.copyEarlier().catch(() => {});
      const records = await done(this.db.transaction(FILES).objectStore(FILES).getAll());
      this.apply(() => records.forEach((record) => this.write(record.name, record.bytes)));
      if (typeof BroadcastChannel === 'function') {
        this.channel = new BroadcastChannel(CHANNEL);
        this.channel.onmessage = (event) => this.heard(event.data?.names ?? []);
      }
      return true;
    }

    async copyEarlier() {
      const meta = this.db.transaction(META).objectStore(META);
      if (await done(meta.get('earlier-copied'))) {
        return;
      }
      const files = await earlierFiles();
      const transaction = this.db.transaction([FILES, META], 'readwrite');
      const store = transaction.objectStore(FILES);
      for (const [name, bytes] of files) {
        // A file kept since is newer than the earlier copy.
        store.add({ name, bytes, modified: Date.now() }).onerror = (event) => {
          event.preventDefault();
          event.stopPropagation();
        };
      }
      transaction.objectStore(META).put(true, 'earlier-copied');
      await committed(transaction);
    }

    // The name of a file directly in the folder, or null (subfolders and
    // names that begin with a full stop, the program's temporary files,
    // are not kept).
    nameOf(path) {
      if (typeof path !== 'string') {
        return null;
      }
      const parts = [];
      for (const part of path.split('/')) {
        if (part === '..') {
          parts.pop();
        } else if (part !== '' && part !== '.') {
          parts.push(part);
        }
      }
      const folder = this.path.split('/').filter(Boolean);
      const inFolder = parts.length === folder.length + 1 &&
        folder.every((part, i) => parts[i] === part);
      const name = inFolder ? parts[parts.length - 1] : null;
      return name && !name.startsWith('.') ? name : null;
    }

    // A path of the program's file system was written, renamed or deleted.
    touched(path) {
      const name = this.nameOf(path);
      if (this.applying || !name || !this.db) {
        return;
      }
      if (!this.dirty.has(name)) {
        this.dirty.add(name);
        this.local.set(name, (this.local.get(name) ?? 0) + 1);
      }
      if (!this.timer) {
        this.timer = setTimeout(() => this.keep(), KEEP_AFTER_MS);
      }
    }

    // The changed files go to the database as the folder holds them now:
    // a file that is there is put, one that is not is deleted.
    async keep() {
      this.timer = 0;
      const names = [...this.dirty];
      this.dirty.clear();
      this.busy += 1;
      try {
        const transaction = this.db.transaction(FILES, 'readwrite');
        const store = transaction.objectStore(FILES);
        for (const name of names) {
          const bytes = this.read(name);
          if (bytes) {
            store.put({ name, bytes, modified: Date.now() });
          } else {
            store.delete(name);
          }
        }
        await committed(transaction);
        this.channel?.postMessage({ names });
      } catch (error) {
        this.failed(`The browser did not keep ${names.join(', ')} (${error?.message ?? error}).`);
      } finally {
        for (const name of names) {
          const left = this.local.get(name) - 1;
          if (left > 0) {
            this.local.set(name, left);
          } else {
            this.local.delete(name);
            if (this.recheck.delete(name)) {
              this.reload(name);
            }
          }
        }
        this.busy -= 1;
        this.settle();
      }
    }

    heard(names) {
      for (const name of names) {
        if (typeof name !== 'string' || name.includes('/')) {
          continue;
        }
        if (this.local.has(name)) {
          this.recheck.add(name);
        } else {
          this.reload(name);
        }
      }
    }

    // One file again as the database holds it.
    async reload(name) {
      this.busy += 1;
      try {
        const record = await done(this.db.transaction(FILES).objectStore(FILES).get(name));
        // A change made here meanwhile is newer: it is kept, then read again.
        if (this.local.has(name)) {
          this.recheck.add(name);
          return;
        }
        this.apply(() => {
          if (record) {
            this.write(name, record.bytes);
          } else if (this.read(name)) {
            this.FS.unlink(`${this.path}/${name}`);
          }
        });
        this.changed();
      } catch {
        // The next change of that file brings it.
      } finally {
        this.busy -= 1;
        this.settle();
      }
    }

    apply(change) {
      this.applying = true;
      try {
        change();
      } finally {
        this.applying = false;
      }
    }

    read(name) {
      try {
        const path = `${this.path}/${name}`;
        return this.FS.isFile(this.FS.stat(path).mode) ? this.FS.readFile(path) : null;
      } catch {
        return null;
      }
    }

    write(name, bytes) {
      try {
        this.FS.writeFile(`${this.path}/${name}`, bytes);
      } catch {
        // A folder of that name: left as it is.
      }
    }

    settle() {
      if (!this.timer && this.dirty.size === 0 && this.busy === 0) {
        this.settledWaiters.splice(0).forEach((resolve) => resolve());
      }
    }

    // Once every change made here is in the database and every change heard
    // of is in the folder.
    settled() {
      return new Promise((resolve) => {
        this.settledWaiters.push(resolve);
        this.settle();
      });
    }
  }

  return Folder;
})();
