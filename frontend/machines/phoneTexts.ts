// The pairing tab's own texts: English, or Chinese when the interface
// language is a Chinese one.
const en = {
  // The language the texts are written in, for the page to mark them.
  lang: 'en',
  title: 'Take your work with you',
  lead: 'Check progress, send a task and collect finished files from your phone.',
  pairTitle: 'Connect Tavrel on your phone',
  step1: 'Open Tavrel on your phone and choose Tavrel Dazaze.',
  step2: 'Scan the code, then confirm this phone below.',
  hint: 'Keep this computer awake. Use the same Wi-Fi or Tailscale.',
  connectOver: 'Connect over',
  address: 'Connection address',
  preparing: 'Preparing…',
  newCode: 'Create a new code',
  showCode: 'Show connection code',
  expires: (n: number) => `Expires in ${n}s`,
  copied: 'Copied',
  copy: 'Copy code',
  selectCopy: 'Select and copy this code',
  code: 'Connection code',
  expired: 'Code expired. Create a new one.',
  loading: 'Loading connections…',
  phones: 'Your phones',
  waiting: 'Waiting for your confirmation',
  paired: 'Paired',
  match:
    'Match this number on your phone. Allow access to your Tavrel Dazaze tasks, files and approval requests.',
  allow: 'Allow phone',
  removeConfirm: (name: string) => `Remove access for ${name}?`,
  decline: 'Decline',
  remove: 'Remove',
};

export type PhoneTexts = typeof en;

const zh: PhoneTexts = {
  lang: 'zh',
  title: '离开电脑，也能继续工作',
  lead: '在手机上查看进度、安排任务、接收完成的文件。',
  pairTitle: '连接手机上的 Tavrel',
  step1: '在手机上打开 Tavrel，选择 Tavrel Dazaze 模块。',
  step2: '扫描二维码，在下方确认这台手机。',
  hint: '保持电脑唤醒。两端使用同一 Wi-Fi 或 Tailscale。',
  connectOver: '连接网络',
  address: '连接地址',
  preparing: '正在准备…',
  newCode: '生成新二维码',
  showCode: '显示连接二维码',
  expires: (n: number) => `${n} 秒后过期`,
  copied: '已复制',
  copy: '复制连接码',
  selectCopy: '选中并复制连接码',
  code: '连接码',
  expired: '二维码已过期，请重新生成。',
  loading: '正在读取连接…',
  phones: '已配对的手机',
  waiting: '等待你确认',
  paired: '已配对',
  match: '确认手机显示相同数字。允许访问 Tavrel Dazaze 任务、文件和待确认事项。',
  allow: '允许连接',
  removeConfirm: (name: string) => `取消 ${name} 的访问权限？`,
  decline: '拒绝',
  remove: '移除',
};

export function phoneTexts(language: string | undefined): PhoneTexts {
  return (language ?? '').startsWith('zh') ? zh : en;
}
