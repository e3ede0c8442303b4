// The prepared work examples of the home desk. Every figure, name and company
// in them is invented: they show the shape of a finished result, not a
// promise about anyone's data.

export interface WorkExampleSection {
  title: string;
  body?: string;
  items?: string[];
}

export interface WorkExample {
  id: string;
  category: 'Writing' | 'Analysis' | 'Planning';
  role: ExampleRole;
  title: string;
  description: string;
  format: string;
  visual: 'report' | 'chart' | 'plan' | 'website' | 'checklist' | 'calendar';
  outputTitle: string;
  kicker: string;
  pdf: string;
  sourceFile?: string;
  prompt: string;
  template: string;
  metrics: { value: string; label: string }[];
  chart?: { label: string; value: number }[];
  columns?: string[];
  rows?: string[][];
  sections: WorkExampleSection[];
  inputs: string[];
  workflow: string[];
}

export const exampleRoles = [
  'Product & projects',
  'Sales & operations',
  'Marketing & creative',
  'People & teams',
] as const;
export type ExampleRole = (typeof exampleRoles)[number];

// Where the sample results and inputs are served from, beside the page.
export const examplesBase = '/tavrel/examples/';

// The largest bar of the sample chart; bars are drawn relative to it.
export const chartPeak = 12240;

export const workExamples: WorkExample[] = [
  {
    id: 'weekly-brief',
    category: 'Writing',
    role: 'Sales & operations',
    title: 'Turn a busy week into a leadership brief',
    description: 'Combine progress, evidence, risks, and a plan your team can use.',
    format: 'PDF',
    visual: 'report',
    outputTitle: 'Launch week, at a glance',
    kicker: 'WEEKLY BRIEF',
    pdf: 'weekly-brief.pdf',
    prompt:
      'Here are my launch notes, the support summary for the last two weeks and the log of eight customer interviews for Harbor Notes. Write a one-page brief for the leadership team: what shipped, what customers told us, where support load moved, the two biggest risks and who owns the next steps. Use only these notes and mark anything you had to assume.',
    template:
      'Help me turn my work notes into a concise weekly brief with wins, risks, and next steps. Ask me for the notes first, then use only the information I provide.',
    metrics: [
      { value: '8', label: 'Customer interviews' },
      { value: '22%', label: 'Fewer support tickets' },
    ],
    sections: [
      {
        title: 'Summary',
        body: 'The shared notebooks feature reached every workspace on Tuesday. Early use is steady and support load fell after the onboarding change.',
      },
      {
        title: 'What shipped',
        items: [
          'Shared notebooks for all workspaces',
          'New onboarding checklist',
          'Faster search index',
        ],
      },
      {
        title: 'What customers said',
        body: 'Six of eight interviewees use shared notebooks for meeting notes; two asked for offline access.',
      },
      {
        title: 'Support',
        body: 'Tickets fell 22% compared with the week before, mostly fewer questions about invitations.',
      },
      {
        title: 'Risks',
        items: [
          'Offline access is the most requested gap',
          'Search index rebuild needs a maintenance window',
        ],
      },
      {
        title: 'Next steps',
        items: [
          'Maya: scope offline access by Friday',
          'Jon: schedule the index rebuild',
          'Priya: share interview clips',
        ],
      },
    ],
    inputs: ['Launch notes · 2 pages', 'Support summary · 2 weeks', 'Interview log · 8 sessions'],
    workflow: [
      'Reconcile the notes',
      'Separate progress from risks',
      'Assign next steps',
      'Prepare the leadership brief',
    ],
  },
  {
    id: 'sales-snapshot',
    category: 'Analysis',
    role: 'Sales & operations',
    title: 'Explain sales growth, beyond the headline',
    description: 'A checked spreadsheet, revenue chart, and a decision-ready report.',
    format: 'Chart + report',
    visual: 'chart',
    outputTitle: 'Four weeks of steady growth',
    kicker: 'SALES SNAPSHOT',
    pdf: 'sales-snapshot.pdf',
    sourceFile: 'sales.csv',
    prompt:
      'Attached is sales.csv with four weekly rows of orders and revenue for our online shop. Check the figures, calculate total revenue, the week-over-week change and the average order value, explain what drove the movement, and prepare a short report with a chart and the questions we should answer before we plan next month.',
    template:
      'Help me understand my sales data. Ask me to attach a spreadsheet or paste a table, then summarize the trend, verify the calculations, and suggest practical follow-up questions.',
    metrics: [
      { value: '$39,600', label: 'Total revenue' },
      { value: '+70%', label: 'Week 1 to Week 4' },
    ],
    chart: [
      { label: 'W1', value: 7200 },
      { label: 'W2', value: 9360 },
      { label: 'W3', value: 10800 },
      { label: 'W4', value: 12240 },
    ],
    columns: ['Week', 'Orders', 'Revenue', 'Order value'],
    rows: [
      ['1', '120', '$7,200', '$60'],
      ['2', '156', '$9,360', '$60'],
      ['3', '180', '$10,800', '$60'],
      ['4', '204', '$12,240', '$60'],
    ],
    sections: [
      {
        title: 'Headline',
        body: 'Revenue grew every week, from $7,200 to $12,240, a rise of 70% over four weeks.',
      },
      {
        title: 'What drove it',
        body: 'Order value stayed at $60, so all of the growth came from more orders, not larger ones.',
      },
      {
        title: 'Checks',
        items: [
          'Revenue equals orders × $60 in every row',
          'The four weeks add up to $39,600',
          'No missing or repeated weeks',
        ],
      },
      {
        title: 'Week over week',
        items: ['Week 2: +30%', 'Week 3: +15%', 'Week 4: +13%'],
      },
      {
        title: 'Reading the trend',
        body: 'Growth is slowing in relative terms while staying steady in absolute orders: about 24 to 36 more orders each week.',
      },
      {
        title: 'Questions before planning',
        items: [
          'Which channels brought the new orders?',
          'Was there a promotion in week 2?',
          'Can we raise order value with bundles?',
        ],
      },
    ],
    inputs: ['sales.csv · 4 weekly rows', 'Metric definitions · orders & revenue'],
    workflow: [
      'Validate the source table',
      'Calculate and cross-check',
      'Explain the movement',
      'Prepare decisions and follow-ups',
    ],
  },
  {
    id: 'project-brief',
    category: 'Planning',
    role: 'Product & projects',
    title: 'Take a product idea to a delivery plan',
    description: 'Scope, user journey, acceptance criteria, risks, and a two-week pilot.',
    format: 'PDF',
    visual: 'plan',
    outputTitle: 'A calmer start to every meeting',
    kicker: 'PRODUCT BRIEF',
    pdf: 'project-brief.pdf',
    prompt:
      'We want a feature that prepares people for meetings: a short page with the agenda, the last decisions and open questions, ready five minutes before the meeting starts. Write a product brief from my discovery notes: the problem, who it is for, what is in and out of scope, the user journey, acceptance criteria we can test, the risks, and a two-week pilot plan. No calendar integrations in the first version.',
    template:
      'Help me turn an idea into a practical product brief. Ask me about the audience, problem, and constraints, then define scope, acceptance criteria, risks, and a delivery plan.',
    metrics: [
      { value: '1', label: 'Focused workflow' },
      { value: '2 weeks', label: 'Illustrative plan' },
    ],
    sections: [
      {
        title: 'Problem',
        body: 'People join meetings without the context of the last one and spend the first minutes catching up.',
      },
      { title: 'Audience', body: 'Team leads who run three or more recurring meetings a week.' },
      {
        title: 'Scope',
        items: [
          'A preparation page per recurring meeting',
          'Last decisions and open questions',
          'A reminder five minutes before',
        ],
      },
      { title: 'Out of scope', items: ['Calendar integrations', 'Automatic transcription'] },
      {
        title: 'User journey',
        body: 'The lead marks a meeting as recurring, adds notes after it, and finds them gathered on the page before the next one.',
      },
      {
        title: 'Acceptance criteria',
        items: [
          'The page lists the decisions of the previous meeting',
          'Open questions carry their owner',
          'The reminder arrives five minutes ahead',
        ],
      },
      { title: 'Risks', items: ['Leads may not add notes', 'Reminders may feel noisy'] },
      {
        title: 'Two-week pilot',
        items: [
          'Week 1: build the page with five pilot teams',
          'Week 2: measure use and collect feedback',
        ],
      },
    ],
    inputs: ['Discovery brief · meeting preparation', 'Constraints · 2 weeks, no integrations'],
    workflow: [
      'Clarify the user problem',
      'Set scope and exclusions',
      'Define testable acceptance',
      'Plan delivery and risks',
    ],
  },
  {
    id: 'portfolio',
    category: 'Writing',
    role: 'Marketing & creative',
    title: 'Shape a portfolio with a clear story',
    description: 'Positioning, case-study structure, page copy, and a launch checklist.',
    format: 'Page concept + PDF',
    visual: 'website',
    outputTitle: 'Lena Marsh — design for everyday decisions',
    kicker: 'PORTFOLIO CONCEPT',
    pdf: 'portfolio.pdf',
    prompt:
      'I am Lena Marsh, a product designer (a fictional profile for this example). Using my bio and two concept projects, shape a portfolio page: a one-line positioning, the structure of each case study, the page copy and a checklist before launch. Do not invent clients or results.',
    template:
      'Help me create a personal portfolio page. Ask for my name, introduction, selected projects, and preferred contact details. Use my real work only and show me a draft before publishing anything.',
    metrics: [],
    sections: [
      {
        title: 'Positioning',
        body: 'Design that makes the next step clear: calm interfaces for tools people use every day.',
      },
      {
        title: 'Page outline',
        items: [
          'Hero with positioning and contact',
          'Two case studies',
          'About and approach',
          'Contact',
        ],
      },
      {
        title: 'Case study: a clearer checkout',
        body: 'A concept project: the problem, three explored directions, the chosen flow and what was learned.',
      },
      {
        title: 'Case study: a kinder settings page',
        body: 'A concept project that groups settings by the question the user is asking.',
      },
      {
        title: 'Page copy',
        body: 'Short sentences, one idea per section, and a call to action that asks for a conversation.',
      },
      {
        title: 'Launch checklist',
        items: [
          'Label concept work as concept work',
          'Check images for alt text',
          'Test on a phone',
          'Ask two people to read it',
        ],
      },
    ],
    inputs: ['Designer bio · fictional profile', '2 concept projects · no client claims'],
    workflow: [
      'Find a clear positioning',
      'Organize project stories',
      'Design the page outline',
      'Prepare launch checks',
    ],
  },
  {
    id: 'meeting-actions',
    category: 'Planning',
    role: 'Product & projects',
    title: 'Turn a meeting into an execution pack',
    description: 'Confirmed actions, dependencies, open decisions, and a follow-up draft.',
    format: 'Action plan + PDF',
    visual: 'checklist',
    outputTitle: 'From discussion to action',
    kicker: 'MEETING FOLLOW-UP',
    pdf: 'meeting-actions.pdf',
    prompt:
      'These are my notes from the launch readiness meeting. Pull out what we actually agreed, who owns each action and by when, what depends on what, and the decision that is still open on pricing. Draft the follow-up message but do not send it, and mark anything the notes do not say.',
    template:
      'Turn my meeting notes into a concise recap and action list with owners and deadlines. Ask me for the notes. Mark missing details clearly and draft the follow-up without sending it.',
    metrics: [
      { value: '3', label: 'Agreed next steps' },
      { value: '1', label: 'Open decision' },
    ],
    columns: ['Action', 'Owner', 'When'],
    rows: [
      ['Finish the release checklist', 'Sam', 'Tuesday'],
      ['Brief the support team', 'Ana', 'Wednesday'],
      ['Publish the help article', 'Leo', 'Thursday'],
      ['Decide the launch price', 'Not set', 'Not set'],
    ],
    sections: [
      {
        title: 'Recap',
        body: 'The team agreed to launch next Friday if the release checklist is done by Tuesday.',
      },
      {
        title: 'Confirmed decisions',
        items: ['Launch date: next Friday', 'Support gets a briefing before launch'],
      },
      {
        title: 'Dependencies',
        body: 'The help article waits for the support briefing; both wait for the checklist.',
      },
      {
        title: 'Open decision',
        body: 'The launch price: two options were discussed and no owner was named.',
      },
      {
        title: 'Missing details',
        items: ['Who decides the price', 'Where the help article is published'],
      },
      {
        title: 'Follow-up draft',
        body: 'Hi all — thanks for today. Here is what we agreed, who owns what, and the one decision we still need to make…',
      },
    ],
    inputs: ['Meeting notes · launch readiness', 'Open decisions · pricing'],
    workflow: [
      'Extract confirmed decisions',
      'Separate actions and unknowns',
      'Map dependencies',
      'Draft the follow-up',
    ],
  },
  {
    id: 'learning-plan',
    category: 'Planning',
    role: 'People & teams',
    title: 'Build a practical team learning plan',
    description: 'A four-week programme with daily practice, feedback, and review criteria.',
    format: 'Weekly plan',
    visual: 'calendar',
    outputTitle: 'Present more clearly in four weeks',
    kicker: 'LEARNING PLAN',
    pdf: 'learning-plan.pdf',
    prompt:
      'My team wants to present more clearly. Everyone can spend 20 minutes each weekday. Build a four-week plan with a short daily practice, a weekly focus and milestone, how peers give useful feedback, and a simple rubric to review progress at the end.',
    template:
      'Help me build a realistic learning plan. Ask what I want to learn, my starting point, and the time I can spend each week. Include short practice sessions and a way to review progress.',
    metrics: [
      { value: '20 min', label: 'Each weekday' },
      { value: '4 weeks', label: 'A manageable start' },
    ],
    columns: ['Week', 'Focus', 'Milestone'],
    rows: [
      ['1', 'One clear message', 'A two-minute update'],
      ['2', 'Structure', 'A five-minute talk with three parts'],
      ['3', 'Slides that help', 'A deck of five slides'],
      ['4', 'Questions and delivery', 'A recorded team presentation'],
    ],
    sections: [
      {
        title: 'Goal',
        body: 'Every team member gives a clear five-minute presentation by the end of week four.',
      },
      { title: 'Baseline', body: 'Each person records a two-minute update on the first day.' },
      {
        title: 'Daily practice',
        items: [
          '5 minutes: watch one short example',
          '10 minutes: practise one skill',
          '5 minutes: note one improvement',
        ],
      },
      {
        title: 'Feedback',
        body: 'Pairs swap recordings twice a week and answer two questions: what was clear, and what one change would help most.',
      },
      {
        title: 'Review rubric',
        items: [
          'The main message fits in one sentence',
          'The structure is easy to follow',
          'Slides support the talk',
        ],
      },
      {
        title: 'After four weeks',
        body: 'Compare the final recording with the baseline and choose the next focus.',
      },
    ],
    inputs: ['Practice goal · clearer presentations', 'Availability · 20 minutes each weekday'],
    workflow: [
      'Establish a baseline',
      'Plan progressive practice',
      'Define useful feedback',
      'Prepare a review rubric',
    ],
  },
  {
    id: 'campaign-plan',
    category: 'Planning',
    role: 'Marketing & creative',
    title: 'Build a launch campaign that holds together',
    description: 'Audience, message, channel plan, sample copy, and a measurement framework.',
    format: 'Campaign + PDF',
    visual: 'plan',
    outputTitle: 'Harbor Notes: a focused four-week launch',
    kicker: 'CAMPAIGN PLAYBOOK',
    pdf: 'campaign-plan.pdf',
    prompt:
      'Plan the launch campaign of Harbor Notes, a fictional note-taking app, from the fact sheet and the brief: four weeks and a budget of $1,200. Define the audience and the core message, a channel calendar, sample copy for each channel checked against the fact sheet, and how we measure success. Nothing gets published or paid for without approval.',
    template:
      'Help me create a launch campaign. Ask for my audience, product capabilities, channels, budget, and evidence I can use. Prepare positioning, a content calendar, draft copy, and a measurement plan. Do not publish or spend money.',
    metrics: [
      { value: '4 weeks', label: 'Campaign plan' },
      { value: '$1,200', label: 'Illustrative budget' },
    ],
    columns: ['Week', 'Content', 'Purpose'],
    rows: [
      ['1', 'Teaser posts and waitlist', 'Build interest'],
      ['2', 'Launch article and video', 'Explain the product'],
      ['3', 'Customer stories', 'Show real use'],
      ['4', 'Offer and recap', 'Convert and learn'],
    ],
    sections: [
      { title: 'Audience', body: 'Small teams that take meeting notes in scattered documents.' },
      { title: 'Core message', body: 'All your team’s notes, in one calm place.' },
      {
        title: 'Channels',
        items: ['Newsletter', 'Two social channels', 'A launch article on the blog'],
      },
      {
        title: 'Budget',
        body: '$800 for promoted posts, $300 for a short video, $100 kept in reserve.',
      },
      {
        title: 'Sample copy',
        body: 'Stop hunting for last week’s notes. Harbor Notes keeps your team’s notes together, searchable and shared.',
      },
      {
        title: 'Measurement',
        items: ['Waitlist sign-ups', 'Launch-week trials', 'Cost per trial'],
      },
      { title: 'Approvals', body: 'Every post and every spend is approved before it goes out.' },
    ],
    inputs: ['Product fact sheet · fictional app', 'Campaign brief · 4 weeks / $1,200'],
    workflow: [
      'Match the message to the audience',
      'Build a channel calendar',
      'Draft and check the copy',
      'Plan measurement and approvals',
    ],
  },
  {
    id: 'onboarding-plan',
    category: 'Planning',
    role: 'People & teams',
    title: 'Give a new teammate a confident first month',
    description: 'A role-specific onboarding plan, ownership map, and manager check-ins.',
    format: 'Onboarding + PDF',
    visual: 'checklist',
    outputTitle: 'A first-month plan for a customer-success teammate',
    kicker: 'TEAM ONBOARDING',
    pdf: 'onboarding-plan.pdf',
    prompt:
      'A customer-success teammate starts on Monday. From the role brief, draft a first-month plan in three stages, a checklist of who owns each step, and the questions for weekly check-ins. Access to customer systems needs approval, so plan around it, and do not create accounts or ask for personal information.',
    template:
      'Help me prepare onboarding for a new teammate. Ask for their role, start date, responsibilities, existing policies, and access constraints. Draft a first-month plan, owner checklist, and check-in questions. Do not create accounts or request personal information.',
    metrics: [
      { value: '30 days', label: 'Illustrative roadmap' },
      { value: '3 stages', label: 'Learn, practice, contribute' },
    ],
    columns: ['Stage', 'Focus', 'Evidence of readiness'],
    rows: [
      ['Learn · days 1–10', 'Product, customers, tools', 'Explains the product in their own words'],
      [
        'Practice · days 11–20',
        'Shadowed calls, drafted replies',
        'Handles common questions with review',
      ],
      ['Contribute · days 21–30', 'Own a small group of accounts', 'Runs a check-in call alone'],
    ],
    sections: [
      { title: 'Role', body: 'Customer success: helps existing customers get value and renew.' },
      {
        title: 'First week',
        items: ['Meet the team', 'Product walkthrough', 'Read the ten most common questions'],
      },
      {
        title: 'Access',
        body: 'Customer systems need approval: request it on day one so it is ready for the practice stage.',
      },
      {
        title: 'Ownership map',
        items: [
          'Manager: goals and check-ins',
          'Buddy: daily questions',
          'Support lead: shadowed calls',
        ],
      },
      {
        title: 'Check-in questions',
        items: [
          'What is clearer than last week?',
          'What is blocking you?',
          'What would you like to try next?',
        ],
      },
      {
        title: 'End of the month',
        body: 'A short review of the readiness evidence and the goals for month two.',
      },
    ],
    inputs: ['Role brief · customer success', 'Access constraint · approval required'],
    workflow: [
      'Map role responsibilities',
      'Sequence learning and access',
      'Assign proposed owners',
      'Define supportive check-ins',
    ],
  },
];
